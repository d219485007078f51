// One screenshot in the library grid, with its overlay buttons and actions menu.

import { Copy, Ellipsis, ExternalLink, FolderOpen, Image, Pencil, Pin, Save, Share, Trash2, Type } from "lucide-react";
import { useState, type KeyboardEvent, type MouseEvent } from "react";
import { useNavigate } from "react-router";

import { fileUrl } from "../data/file_url";
import { formatRelativeDate } from "../data/format";
import type { Screenshot } from "../data/types";
import { OverlayIconButton } from "../library/overlay_icon_button";
import { Badge } from "../ui/badge";
import { cn } from "../ui/cn";
import { Menu, MenuContent, MenuItem, MenuSeparator, MenuTrigger } from "../ui/menu";
import { Skeleton } from "../ui/skeleton";
import { TitleText } from "../ui/title_text";
import { screenshotFacts, screenshotVersion } from "./screenshot_view";

export interface ScreenshotActions {
  copy: (shot: Screenshot) => void;
  copyText: (shot: Screenshot) => void;
  pin: (shot: Screenshot) => void;
  open: (shot: Screenshot) => void;
  reveal: (shot: Screenshot) => void;
  share: (shot: Screenshot, anchor: Element | null) => void;
  saveCopy: (shot: Screenshot) => void;
  trash: (shot: Screenshot) => void;
}

export function ScreenshotCard({
  shot,
  selected,
  onSelect,
  actions,
}: {
  shot: Screenshot;
  selected: boolean;
  onSelect: () => void;
  actions: ScreenshotActions;
}) {
  const navigate = useNavigate();
  const [failed, setFailed] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [card, setCard] = useState<HTMLElement | null>(null);
  const missing = !shot.file_exists;
  const source = missing ? null : fileUrl(shot.thumbnail_path ?? shot.file_path, screenshotVersion(shot));
  const open = () => {
    if (!missing) actions.open(shot);
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    open();
  };
  const stop = (event: MouseEvent) => event.stopPropagation();

  return (
    <article
      ref={setCard}
      className={cn(
        "group card-surface relative flex h-full flex-col p-2 transition-colors hover:border-border-strong",
        selected && "border-primary ring-1 ring-primary",
      )}
    >
      <div className="relative aspect-[16/10] overflow-hidden rounded-lg bg-muted">
        {source && !failed ? (
          <img
            src={source}
            alt=""
            loading="lazy"
            decoding="async"
            draggable={false}
            className="size-full object-cover"
            onError={() => setFailed(true)}
          />
        ) : (
          <div className="flex size-full items-center justify-center text-muted-foreground">
            <Image className="size-5" aria-hidden />
          </div>
        )}
        {missing && (
          <Badge variant="danger" size="sm" className="absolute top-1.5 left-1.5">
            Missing
          </Badge>
        )}
        <div
          className={cn(
            "pointer-events-none absolute inset-0 z-10 opacity-0 transition-opacity duration-150",
            "bg-gradient-to-t from-black/55 via-black/10 to-transparent",
            "group-focus-within:opacity-100 group-hover:opacity-100",
            menuOpen && "opacity-100",
          )}
        >
          <div className="pointer-events-auto absolute bottom-1.5 left-1.5 flex gap-1.5" onDoubleClick={stop}>
            <OverlayIconButton label="Copy" disabled={missing} onClick={() => actions.copy(shot)}>
              <Copy />
            </OverlayIconButton>
            <OverlayIconButton label="Open" disabled={missing} onClick={() => actions.open(shot)}>
              <ExternalLink />
            </OverlayIconButton>
            <OverlayIconButton label="Reveal in File Manager" disabled={missing} onClick={() => actions.reveal(shot)}>
              <FolderOpen />
            </OverlayIconButton>
          </div>
          <div className="pointer-events-auto absolute top-1.5 right-1.5" onDoubleClick={stop}>
            <Menu onOpenChange={setMenuOpen}>
              <MenuTrigger asChild>
                <OverlayIconButton label={`More actions for ${shot.title}`}>
                  <Ellipsis />
                </OverlayIconButton>
              </MenuTrigger>
              <MenuContent align="end">
                <MenuItem disabled={missing} onSelect={() => actions.copy(shot)}>
                  <Copy aria-hidden />
                  Copy
                </MenuItem>
                <MenuItem disabled={missing} onSelect={() => actions.copyText(shot)}>
                  <Type aria-hidden />
                  Copy Text
                </MenuItem>
                <MenuItem disabled={missing} onSelect={() => actions.pin(shot)}>
                  <Pin aria-hidden />
                  Pin on Top
                </MenuItem>
                <MenuItem disabled={missing} onSelect={() => actions.open(shot)}>
                  <ExternalLink aria-hidden />
                  Open
                </MenuItem>
                <MenuItem disabled={missing} onSelect={() => actions.reveal(shot)}>
                  <FolderOpen aria-hidden />
                  Reveal in File Manager
                </MenuItem>
                <MenuItem disabled={missing} onSelect={() => actions.share(shot, card)}>
                  <Share aria-hidden />
                  Share…
                </MenuItem>
                <MenuItem disabled={missing} onSelect={() => actions.saveCopy(shot)}>
                  <Save aria-hidden />
                  Save a Copy…
                </MenuItem>
                <MenuItem
                  disabled={missing}
                  onSelect={() => void navigate(`/screenshots/${encodeURIComponent(shot.id)}/edit`)}
                >
                  <Pencil aria-hidden />
                  Annotate
                </MenuItem>
                <MenuSeparator />
                <MenuItem destructive onSelect={() => actions.trash(shot)}>
                  <Trash2 aria-hidden />
                  Move to Trash…
                </MenuItem>
              </MenuContent>
            </Menu>
          </div>
        </div>
      </div>
      <div className="min-w-0 pt-1.5">
        <button
          type="button"
          title={shot.title}
          aria-pressed={selected}
          aria-keyshortcuts="Enter"
          onClick={onSelect}
          onDoubleClick={open}
          onKeyDown={onKey}
          className="flex h-[18px] w-full min-w-0 text-left text-[13px] leading-[18px] font-medium outline-none after:absolute after:inset-0 after:rounded-2xl after:content-[''] focus-visible:after:ring-2 focus-visible:after:ring-ring"
        >
          <TitleText text={shot.title} />
        </button>
        <p className="tabular h-4 truncate text-[12px] leading-4 text-muted-foreground">{screenshotFacts(shot)}</p>
        <p className="h-4 truncate text-[12px] leading-4 text-muted-foreground">{formatRelativeDate(shot.created_at)}</p>
      </div>
    </article>
  );
}

export function ScreenshotCardSkeleton() {
  return (
    <div aria-hidden className="card-surface p-2">
      <Skeleton className="aspect-[16/10]" />
      <Skeleton className="mt-2 h-3.5 w-3/4" />
      <Skeleton className="mt-1.5 h-3 w-1/2" />
      <Skeleton className="mt-1.5 h-3 w-1/4" />
    </div>
  );
}
