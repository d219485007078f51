// One recording in the library: the grid's card and the list's row.

import { Ellipsis, Pencil, Play, Star } from "lucide-react";
import { memo, useState } from "react";
import { Link, useNavigate } from "react-router";

import { formatBytes, formatDuration, formatRelativeDate, resolutionLabel } from "../data/format";
import type { Recording } from "../data/types";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Skeleton } from "../ui/skeleton";
import { TitleText } from "../ui/title_text";
import { Tooltip } from "../ui/tooltip";
import { recordingBytes } from "./library_view";
import { OverlayIconButton } from "./overlay_icon_button";
import { RecordingActionsMenu } from "./recording_actions_menu";
import { RecordingThumbnail } from "./recording_thumbnail";

export function FavoriteMark({ className }: { className?: string }) {
  return <Star className={cn("size-3.5 shrink-0 fill-favorite text-favorite", className)} role="img" aria-label="Favorite" />;
}

const routeOf = (recording: Recording) => `/recordings/${encodeURIComponent(recording.id)}`;
const editorOf = (recording: Recording) => `/editor/${encodeURIComponent(recording.id)}`;

// Memoised: the grid re-renders its rows as it measures and scrolls, the cards need not follow.
export const RecordingCard = memo(function RecordingCard({ recording }: { recording: Recording }) {
  const navigate = useNavigate();
  const [menuOpen, setMenuOpen] = useState(false);
  return (
    <article className="group card-surface relative flex h-full flex-col p-2 transition-colors hover:border-border-strong">
      <div className="relative">
        <RecordingThumbnail recording={recording} />
        <div
          className={cn(
            "pointer-events-none absolute inset-0 z-10 rounded-lg opacity-0 transition-opacity duration-150",
            "bg-gradient-to-t from-black/55 via-black/10 to-transparent",
            "group-focus-within:opacity-100 group-hover:opacity-100",
            menuOpen && "opacity-100",
          )}
        >
          <div className="pointer-events-auto absolute bottom-1.5 left-1.5 flex gap-1.5">
            <OverlayIconButton label="Play" onClick={() => void navigate(routeOf(recording))}>
              <Play />
            </OverlayIconButton>
            <OverlayIconButton
              label="Edit"
              disabled={!recording.file_exists}
              onClick={() => void navigate(editorOf(recording))}
            >
              <Pencil />
            </OverlayIconButton>
          </div>
          <div className="pointer-events-auto absolute top-1.5 right-1.5">
            <RecordingActionsMenu
              recording={recording}
              onOpenChange={setMenuOpen}
              trigger={
                <OverlayIconButton label={`More actions for ${recording.title}`}>
                  <Ellipsis />
                </OverlayIconButton>
              }
            />
          </div>
        </div>
      </div>
      <div className="min-w-0 pt-1.5">
        <div className="flex h-[18px] items-center gap-1">
          <Link
            to={routeOf(recording)}
            title={recording.title}
            className="flex min-w-0 text-[13px] leading-[18px] font-medium after:absolute after:inset-0 after:content-['']"
          >
            <TitleText text={recording.title} />
          </Link>
          {recording.favorite && <FavoriteMark />}
        </div>
        <p className="tabular h-4 truncate text-[12px] leading-4 text-muted-foreground">
          {formatDuration(recording.duration_seconds)} • {formatBytes(recordingBytes(recording))}
        </p>
        <p className="h-4 truncate text-[12px] leading-4 text-muted-foreground">{formatRelativeDate(recording.created_at)}</p>
      </div>
    </article>
  );
});

export function RecordingCardSkeleton({ className }: { className?: string }) {
  return (
    <div aria-hidden className={cn("card-surface p-2", className)}>
      <Skeleton className="aspect-video" />
      <Skeleton className="mt-2 h-3.5 w-3/4" />
      <Skeleton className="mt-1.5 h-3 w-1/3" />
      <Skeleton className="mt-1.5 h-3 w-1/4" />
    </div>
  );
}

export function RecordingRowSkeleton() {
  return (
    <div aria-hidden className="flex h-16 items-center gap-3 px-2">
      <Skeleton className="aspect-video w-[84px]" />
      <div className="flex flex-1 flex-col gap-1.5">
        <Skeleton className="h-3.5 w-2/5" />
        <Skeleton className="h-3 w-1/4" />
      </div>
    </div>
  );
}

// Column widths shared by the list's rows and its header.
const columns = {
  duration: "hidden w-20 shrink-0 text-right @min-[36rem]:block",
  size: "hidden w-20 shrink-0 text-right @min-[48rem]:block",
  date: "hidden w-36 shrink-0 text-right @min-[60rem]:block",
  actions: "w-[116px] shrink-0",
};

export function RecordingListHeader() {
  return (
    <div aria-hidden className="@container">
      <div className="flex h-7 items-center gap-3 px-2 text-[11.5px] font-medium text-muted-foreground">
        <span className="w-[84px] shrink-0" />
        <span className="min-w-0 flex-1">Name</span>
        <span className={columns.duration}>Duration</span>
        <span className={columns.size}>Size</span>
        <span className={columns.date}>Date</span>
        <span className={columns.actions} />
      </div>
    </div>
  );
}

export const RecordingListRow = memo(function RecordingListRow({ recording }: { recording: Recording }) {
  const navigate = useNavigate();
  const [menuOpen, setMenuOpen] = useState(false);
  return (
    <div className="@container h-full">
      <div className="group relative flex h-16 items-center gap-3 rounded-xl px-2 hover:bg-hover focus-within:bg-hover">
        <RecordingThumbnail recording={recording} showDuration={false} className="w-[84px] shrink-0" />
        <div className="min-w-0 flex-1">
          <div className="flex items-center gap-1">
            <Link
              to={routeOf(recording)}
              title={recording.title}
              className="flex min-w-0 text-[13px] font-medium after:absolute after:inset-0 after:content-['']"
            >
              <TitleText text={recording.title} />
            </Link>
            {recording.favorite && <FavoriteMark />}
          </div>
          <p className="tabular truncate text-[12px] text-muted-foreground">
            {resolutionLabel(recording.width, recording.height)} · {Math.round(recording.fps)} fps
            <span className="@min-[36rem]:hidden"> · {formatDuration(recording.duration_seconds)}</span>
          </p>
        </div>
        <span className={cn(columns.duration, "tabular text-[12px] text-muted-foreground")}>
          {formatDuration(recording.duration_seconds)}
        </span>
        <span className={cn(columns.size, "tabular text-[12px] text-muted-foreground")}>
          {formatBytes(recordingBytes(recording))}
        </span>
        <span className={cn(columns.date, "text-[12px] text-muted-foreground")}>
          {formatRelativeDate(recording.created_at)}
        </span>
        <div
          className={cn(
            columns.actions,
            "relative z-10 flex items-center justify-end gap-0.5 opacity-0 transition-opacity",
            "group-focus-within:opacity-100 group-hover:opacity-100",
            menuOpen && "opacity-100",
          )}
        >
          <Tooltip content="Play">
            <Button variant="ghost" size="icon-sm" aria-label="Play" onClick={() => void navigate(routeOf(recording))}>
              <Play />
            </Button>
          </Tooltip>
          <Tooltip content="Edit">
            <Button
              variant="ghost"
              size="icon-sm"
              aria-label="Edit"
              disabled={!recording.file_exists}
              onClick={() => void navigate(editorOf(recording))}
            >
              <Pencil />
            </Button>
          </Tooltip>
          <RecordingActionsMenu recording={recording} onOpenChange={setMenuOpen} />
        </div>
      </div>
    </div>
  );
});
