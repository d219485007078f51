// An almost-live picture of the chosen display, window or area, refreshed every 3 s while the
// recorder is live.

import { useQuery } from "@tanstack/react-query";
import { AppWindow, Crop, ImageOff, Monitor } from "lucide-react";

import { api } from "../data/commands";
import { usePageVisible } from "../data/hooks";
import { queryKeys } from "../data/query_keys";
import type { CaptureSource, CaptureWindow, Display } from "../data/types";
import { Badge } from "../ui/badge";
import { Skeleton } from "../ui/skeleton";
import { areaOverlayPercent, describeSource, type RecorderMode } from "./sources";

const emptyTexts: Partial<Record<RecorderMode, string>> = {
  window: "Choose a window to preview it here",
  area: "Select an area to preview it here",
};
const modeIcons = { screen: Monitor, window: AppWindow, area: Crop, camera: Monitor, device: Monitor };

export function PreviewPanel({
  mode,
  source,
  displays,
  windows,
  live,
}: {
  mode: RecorderMode;
  source: CaptureSource | null;
  displays: readonly Display[] | undefined;
  windows: readonly CaptureWindow[] | undefined;
  live: boolean;
}) {
  const visible = usePageVisible();
  const screenSource = source && (source.type === "display" || source.type === "window" || source.type === "area");
  const isWindow = source?.type === "window";
  const id = !screenSource ? -1 : isWindow ? source.window_id : (source as { display_id: number }).display_id;
  const thumb = useQuery({
    queryKey: isWindow ? queryKeys.windowThumb(id, 1280) : queryKeys.displayThumb(id, 1280),
    queryFn: () => (isWindow ? api.getWindowThumbnail(id, 1280) : api.getDisplayThumbnail(id, 1280)),
    enabled: !!screenSource,
    refetchInterval: live && visible ? 3000 : false,
    retry: false,
  });

  const display =
    source && source.type !== "window" && "display_id" in source
      ? displays?.find((candidate) => candidate.id === source.display_id)
      : undefined;
  const ratio = isWindow
    ? thumb.data
      ? thumb.data.width / thumb.data.height
      : 16 / 10
    : display && display.frame.width > 0 && display.frame.height > 0
      ? display.frame.width / display.frame.height
      : thumb.data
        ? thumb.data.width / thumb.data.height
        : 16 / 9;
  const overlay = source?.type === "area" && display ? areaOverlayPercent(source.rect, display) : null;
  const Icon = modeIcons[mode];

  return (
    <section className="card-surface p-3" aria-label="Preview">
      <div className="mb-2 flex items-center gap-2">
        <h2 className="text-[13px] font-semibold">Preview</h2>
        <span className="min-w-0 flex-1 truncate text-[12px] text-muted-foreground">
          {source ? describeSource(source, displays, windows) : "Nothing selected"}
        </span>
        {source && live && (
          <Badge variant="success" size="sm">
            <span className="size-1.5 rounded-full bg-success" aria-hidden />
            Live
          </Badge>
        )}
      </div>
      {!screenSource ? (
        <div className="flex aspect-video flex-col items-center justify-center gap-2 rounded-xl bg-muted text-[12.5px] text-muted-foreground">
          <Icon className="size-6" aria-hidden />
          {emptyTexts[mode] ?? "Choose a display to preview it here"}
        </div>
      ) : (
        <div className="flex justify-center rounded-xl bg-muted">
          <div
            className="relative overflow-hidden"
            style={{ aspectRatio: String(ratio), width: `min(100%, calc(46vh * ${ratio}))` }}
          >
            {thumb.data ? (
              <img src={thumb.data.data_url} alt="" draggable={false} className="size-full object-contain" />
            ) : thumb.isPending ? (
              <Skeleton className="size-full rounded-none" />
            ) : (
              <div className="flex size-full flex-col items-center justify-center gap-1.5 text-[12.5px] text-muted-foreground">
                <ImageOff className="size-5" aria-hidden />
                Preview unavailable
              </div>
            )}
            {overlay && (
              <div
                aria-hidden
                className="absolute border-2 border-warning shadow-[0_0_0_9999px_rgb(0_0_0/0.45)]"
                style={{
                  left: `${overlay.x}%`,
                  top: `${overlay.y}%`,
                  width: `${overlay.width}%`,
                  height: `${overlay.height}%`,
                }}
              />
            )}
          </div>
        </div>
      )}
    </section>
  );
}
