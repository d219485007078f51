// One clip of a project in the strip: its picture, title, badges, a still's time and fit, and the
// buttons that edit, move and remove it.

import { ChevronLeft, ChevronRight, FileWarning, Film, Pencil, Trash2 } from "lucide-react";
import { useEffect, useState } from "react";

import { useChosenPicture } from "../data/chosen_picture";
import { fileUrl } from "../data/file_url";
import { formatDurationTenths } from "../data/format";
import type { Recording } from "../data/types";
import { cssUrl } from "../editor/stage";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Input } from "../ui/input";
import { SegmentedControl } from "../ui/segmented_control";
import { clampStillSeconds, stillUnreadable, type ImageClip, type ProjectClip } from "./project_document";

// The card's box is 176 pixels wide: twice that, and more for a picture that covers it.
const cardPictureSide = 512;

export function ClipCard({
  index,
  clip,
  recording,
  missing,
  length,
  first,
  canMoveLeft,
  canMoveRight,
  canRemove,
  onMove,
  onRemove,
  onEdit,
  onChange,
}: {
  index: number;
  clip: ProjectClip;
  recording: Recording | undefined;
  missing: boolean;
  length: number;
  first: boolean;
  canMoveLeft: boolean;
  canMoveRight: boolean;
  canRemove: boolean;
  onMove: (to: number) => void;
  onRemove: () => void;
  onEdit: () => void;
  onChange: (changes: Partial<ImageClip>) => void;
}) {
  const still = clip.kind === "image";
  const [seconds, setSeconds] = useState(still ? String(clip.duration) : "");
  useEffect(() => {
    if (clip.kind === "image") setSeconds(String(clip.duration));
  }, [clip]);
  // A still is drawn as the export draws it; a take shows its recording's thumbnail.
  const stillPicture = useChosenPicture(still && !missing ? clip.path : null, cardPictureSide);
  const unreadable = stillPicture.isError;
  const picture = still ? (stillPicture.data ?? null) : fileUrl(recording?.thumbnail_path, recording?.updated_at);
  const title = still ? clip.name || "Still" : (recording?.title ?? "Deleted take");
  const warned = missing || unreadable;
  // While a still's picture is on its way its box stays empty rather than flashing the film strip.
  const loading = still && !warned && !picture;
  return (
    <li className={cn("flex w-48 shrink-0 flex-col gap-1.5 rounded-xl border border-border bg-card p-2", warned && "border-danger/50 bg-danger-soft")}>
      <div className="relative aspect-video overflow-hidden rounded-lg bg-muted">
        {picture && !missing ? (
          <div
            className="absolute inset-0 bg-center bg-no-repeat"
            data-testid={still ? "still-picture" : undefined}
            style={{ backgroundImage: cssUrl(picture), backgroundSize: still && clip.fit === "fit" ? "contain" : "cover" }}
          />
        ) : loading ? null : (
          <div className="absolute inset-0 flex items-center justify-center">
            {warned ? <FileWarning className="size-6 text-danger" aria-hidden /> : <Film className="size-6 text-muted-foreground" aria-hidden />}
          </div>
        )}
        <span className="absolute top-1 left-1 rounded bg-black/70 px-1 text-[10px] text-white">{index + 1}</span>
        <span className="absolute right-1 bottom-1 rounded bg-black/70 px-1 text-[10px] text-white tabular-nums">{formatDurationTenths(length)}</span>
      </div>
      <p className="truncate text-[12.5px] font-medium" title={title}>
        {title}
      </p>
      <div className="flex flex-wrap gap-1">
        {still && <Badge>Still</Badge>}
        {first && <Badge variant="primary">Sets the frame</Badge>}
        {missing && <Badge variant="danger">Missing</Badge>}
      </div>
      {missing && <p className="text-[11px] text-danger">Deleted from the library. Remove it to export.</p>}
      {unreadable && (
        <p className="text-[11px] text-danger" role="alert">
          {stillUnreadable}
        </p>
      )}
      {still && !missing && (
        <>
          <label className="flex items-center gap-1.5 text-[11.5px] text-muted-foreground">
            Seconds on screen
            <Input
              aria-label="Seconds on screen"
              inputMode="decimal"
              className="h-7 w-14 text-[12px]"
              value={seconds}
              onChange={(event) => setSeconds(event.target.value)}
              onBlur={() => {
                const value = clampStillSeconds(Number(seconds.trim() === "" ? 0 : seconds));
                setSeconds(String(value));
                if (value !== clip.duration) onChange({ duration: value });
              }}
            />
            s
          </label>
          <SegmentedControl
            size="sm"
            aria-label="Still fit"
            value={clip.fit}
            options={[
              { value: "fit", label: "Fit" },
              { value: "fill", label: "Fill" },
            ]}
            onValueChange={(fit) => onChange({ fit: fit as ImageClip["fit"] })}
          />
        </>
      )}
      <div className="mt-auto flex items-center gap-1">
        {!still && !missing && (
          <Button size="xs" onClick={onEdit}>
            <Pencil aria-hidden /> Edit
          </Button>
        )}
        <div className="ml-auto flex gap-0.5">
          <Button size="icon-sm" variant="ghost" aria-label="Move earlier" disabled={!canMoveLeft} onClick={() => onMove(index - 1)}>
            <ChevronLeft aria-hidden />
          </Button>
          <Button size="icon-sm" variant="ghost" aria-label="Move later" disabled={!canMoveRight} onClick={() => onMove(index + 1)}>
            <ChevronRight aria-hidden />
          </Button>
          <Button size="icon-sm" variant="danger-ghost" aria-label="Remove from the project" disabled={!canRemove} onClick={onRemove}>
            <Trash2 aria-hidden />
          </Button>
        </div>
      </div>
    </li>
  );
}
