import { Search } from "lucide-react";
import { useNavigate } from "react-router";

import { formatDuration } from "../data/format";
import { useRecorderElapsed } from "../data/recorder_controls";
import { useStore } from "../data/store";
import { isRecorderActive, recorderStore, uiStore } from "../data/stores";
import type { CaptureSource } from "../data/types";
import { cn } from "../ui/cn";
import { dragRegion, noDragRegion } from "../ui/drag_region";
import { Keycap } from "../ui/keycap";
import { shortcutSymbols } from "../settings/shortcut_keys";

// The palette's key, written as the global shortcuts write theirs.
const paletteShortcut = "CommandOrControl+K";

export function recorderRouteFor(source: CaptureSource | null | undefined): string {
  if (source?.type === "window") return "/record/window";
  if (source?.type === "area") return "/record/area";
  return "/record/screen";
}

export function RecordingPill() {
  const snapshot = useStore(recorderStore, (state) => state.snapshot);
  const elapsed = useRecorderElapsed();
  const navigate = useNavigate();
  if (!isRecorderActive(snapshot)) return null;
  const paused = snapshot?.state === "paused";
  const time = formatDuration(elapsed);
  return (
    <button
      type="button"
      {...noDragRegion}
      className="no-drag flex h-7 items-center gap-2 rounded-full border border-danger/25 bg-danger-soft pr-3 pl-2.5 text-[12px] font-medium text-danger"
      aria-label={`${paused ? "Paused" : "Recording"} ${time}. Open recorder`}
      onClick={() => void navigate(recorderRouteFor(snapshot?.source))}
    >
      <span className={cn("size-2 rounded-full", paused ? "bg-warning" : "animate-pulse bg-danger")} aria-hidden />
      <span className="tabular">{time}</span>
      {paused && <span className="text-warning">Paused</span>}
    </button>
  );
}

// The window's own buttons sit over the header's end when the desktop puts them on the right; the
// shell says how much room they take.
export function AppHeader() {
  return (
    <header
      className="drag-region grid h-[52px] shrink-0 grid-cols-[1fr_minmax(260px,480px)_1fr] items-center gap-3 pl-5 pr-[calc(20px+var(--window-buttons-end,0px))]"
      {...dragRegion}
    >
      <div />
      <button
        type="button"
        {...noDragRegion}
        aria-label="Search your recordings, screenshots and captions"
        aria-keyshortcuts="Control+K"
        onClick={() => uiStore.setPaletteOpen(true)}
        className={cn(
          "no-drag flex h-8 w-full items-center gap-2 rounded-lg border bg-card/80 px-2.5 text-[12.5px] text-subtle-foreground",
          "shadow-[0_1px_2px_rgb(0_0_0/0.03)] backdrop-blur-md hover:border-border-strong",
        )}
      >
        <Search className="size-3.5 shrink-0" aria-hidden />
        <span className="min-w-0 flex-1 truncate text-left">Search your recordings, screenshots and captions…</span>
        <span className="flex gap-0.5" aria-hidden>
          {shortcutSymbols(paletteShortcut).map((key) => (
            <Keycap key={key}>{key}</Keycap>
          ))}
        </span>
      </button>
      <div className="flex justify-end">
        <RecordingPill />
      </div>
    </header>
  );
}
