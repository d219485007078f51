// The transport bar and the timeline: the whole recording at a scale that fits, with the trimmed range,
// cuts, proposed silences, splits and every timed element in its lane.

import { Camera, LoaderCircle, Pause, Play, Repeat, Scissors, Trash2 } from "lucide-react";
import { memo, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";

import { fileUrl } from "../data/file_url";
import { formatDurationTenths } from "../data/format";
import type { Recording, TimeRange } from "../data/types";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Tooltip } from "../ui/tooltip";
import type { Edit } from "./edit";
import { moveTrim } from "./edit_actions";
import { PlayheadTime, usePlayheadTime, type Playhead } from "./playhead";
import { cssUrl } from "./stage";
import { exportedLength, openProposals, tickStep, ticks } from "./time_map";
import { capturePointer } from "../ui/pointer_capture";

const layoutNames: Record<string, string> = {
  camera_full: "Camera",
  side_by_side: "Side by side",
  screen_only: "Screen only",
  overlay: "Overlay",
};

export interface TransportProps {
  playing: boolean;
  // Play was asked for and the video is still getting its data.
  loading?: boolean;
  failed: boolean;
  playhead: Playhead;
  duration: number;
  loop: boolean;
  exportingFrame: boolean;
  frameDisabled: boolean;
  onTogglePlay: () => void;
  onLoopChange: (loop: boolean) => void;
  onSplit: () => void;
  onDeleteSegment: () => void;
  onExportFrame: () => void;
}

export function TransportBar(props: TransportProps) {
  return (
    <div className="flex items-center gap-2 px-3 pt-2.5">
      <Tooltip content={props.playing || props.loading ? "Pause (Space)" : "Play (Space)"}>
        <Button
          size="icon"
          variant="primary"
          className="rounded-full"
          aria-label={props.playing || props.loading ? "Pause" : "Play"}
          disabled={props.failed}
          onClick={props.onTogglePlay}
        >
          {props.loading ? <LoaderCircle className="animate-spin" aria-hidden /> : props.playing ? <Pause aria-hidden /> : <Play aria-hidden />}
        </Button>
      </Tooltip>
      <span className="font-mono text-[12px] tabular-nums" data-testid="editor-time">
        <PlayheadTime playhead={props.playhead} /> / {formatDurationTenths(props.duration)}
      </span>
      {props.loading && (
        <span role="status" className="text-[12px] text-muted-foreground">
          Loading…
        </span>
      )}
      <Tooltip content={props.loop ? "Looping trimmed range" : "Loop trimmed range"}>
        <Button
          size="icon-sm"
          variant={props.loop ? "subtle" : "ghost"}
          aria-label="Loop playback"
          aria-pressed={props.loop}
          onClick={() => props.onLoopChange(!props.loop)}
        >
          <Repeat aria-hidden />
        </Button>
      </Tooltip>
      <div className="ml-auto flex items-center gap-1.5">
        <Tooltip content="Split at playhead (S)">
          <Button size="sm" disabled={props.failed} onClick={props.onSplit}>
            <Scissors aria-hidden />
            Split
          </Button>
        </Tooltip>
        <Tooltip content="Save this frame as a PNG, with every edit applied">
          <Button size="sm" loading={props.exportingFrame} disabled={props.frameDisabled} onClick={props.onExportFrame}>
            <Camera aria-hidden />
            Export Frame
          </Button>
        </Tooltip>
        <Tooltip content="Delete the segment under the playhead (Backspace)">
          <Button size="sm" disabled={props.failed} onClick={props.onDeleteSegment}>
            <Trash2 aria-hidden />
            Delete Segment
          </Button>
        </Tooltip>
      </div>
    </div>
  );
}

export interface TimelineProps {
  recording: Recording;
  edit: Edit;
  duration: number;
  playhead: Playhead;
  silences: readonly TimeRange[];
  onSeek: (t: number) => void;
  // A drag of the playhead along the track begins (true) or ends (false).
  onScrub?: (dragging: boolean) => void;
  onPreview: (edit: Edit) => void;
  onCommit: () => void;
  onApply: (edit: Edit) => void;
  onRestoreCut: (cut: TimeRange) => void;
  onAcceptSilence: (silence: TimeRange) => void;
}

function useWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const observer = new ResizeObserver(([entry]) => setWidth(entry?.contentRect.width ?? 0));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return { ref, width };
}

const tickLabel = (value: number, step: number) =>
  step < 1 ? formatDurationTenths(value) : formatDurationTenths(value).replace(/\.\d$/, "");

function Lane({ left, width, className, children }: { left: number; width: number; className: string; children?: ReactNode }) {
  return (
    <div className={cn("pointer-events-none absolute", className)} style={{ left: `${left * 100}%`, width: `${width * 100}%` }}>
      {children}
    </div>
  );
}

// The layers that change with the edit, kept apart from the playhead so that playback repaints only it.
const TrackLayers = memo(function TrackLayers({
  recording,
  edit,
  span,
  silences,
  onRestoreCut,
  onAcceptSilence,
}: {
  recording: Recording;
  edit: Edit;
  span: number;
  silences: readonly TimeRange[];
  onRestoreCut: (cut: TimeRange) => void;
  onAcceptSilence: (silence: TimeRange) => void;
}) {
  const at = (t: number) => Math.min(Math.max(t, 0), span) / span;
  const thumbnail = fileUrl(recording.thumbnail_path, recording.updated_at);
  const proposals = openProposals(edit.start, edit.end, edit.cuts, silences);
  const stop = (event: PointerEvent) => event.stopPropagation();
  return (
    <>
      {thumbnail && (
        <div
          className="pointer-events-none absolute inset-0 bg-repeat-x"
          style={{ backgroundImage: cssUrl(thumbnail), backgroundSize: "auto 100%" }}
        />
      )}
      <Lane left={0} width={at(edit.start)} className="inset-y-0 bg-black/55 dark:bg-black/65" />
      <Lane left={at(edit.end)} width={1 - at(edit.end)} className="inset-y-0 bg-black/55 dark:bg-black/65" />
      {edit.cuts.map((cut) => (
        <Tooltip key={`${cut.start}-${cut.end}`} content="Deleted — click to restore">
          <button
            type="button"
            aria-label={`Restore deleted segment ${formatDurationTenths(cut.start)} to ${formatDurationTenths(cut.end)}`}
            onPointerDown={stop}
            onClick={() => onRestoreCut(cut)}
            className="absolute inset-y-0 flex items-center justify-center overflow-hidden bg-black/60 text-[10px] font-medium text-white"
            style={{
              left: `${at(cut.start) * 100}%`,
              width: `${(at(cut.end) - at(cut.start)) * 100}%`,
              backgroundImage:
                "repeating-linear-gradient(135deg, rgb(255 255 255 / 0.14) 0 6px, transparent 6px 12px)",
            }}
          >
            Deleted
          </button>
        </Tooltip>
      ))}
      {proposals.map((silence) => (
        <Tooltip key={`s-${silence.start}`} content="Silence — click to cut it">
          <button
            type="button"
            aria-label={`Cut the silence from ${formatDurationTenths(silence.start)} to ${formatDurationTenths(silence.end)}`}
            onPointerDown={stop}
            onClick={() => onAcceptSilence(silence)}
            className="absolute inset-y-1 flex items-center justify-center overflow-hidden rounded border-2 border-dashed border-trim bg-trim/20 text-[10px] text-white"
            style={{ left: `${at(silence.start) * 100}%`, width: `${(at(silence.end) - at(silence.start)) * 100}%` }}
          >
            Silence
          </button>
        </Tooltip>
      ))}
      {edit.splits
        .filter((split) => split > edit.start && split < edit.end)
        .map((split) => (
          // A line of its own width: a lane's width is a share of the span, which a point has none of.
          <div
            key={split}
            data-testid="timeline-split"
            className="pointer-events-none absolute inset-y-0 w-0.5 -translate-x-px bg-white"
            style={{ left: `${at(split) * 100}%` }}
          />
        ))}
      {edit.speed_regions.map((region) => (
        <Lane key={`r-${region.start}`} left={at(region.start)} width={at(region.end) - at(region.start)} className="top-1/2 h-4 -translate-y-1/2">
          <span className="block h-full truncate rounded bg-black/70 px-1 text-[10px] leading-4 text-white">{region.speed}×</span>
        </Lane>
      ))}
      {edit.regions.map((mark) => (
        <Lane key={mark.id} left={at(mark.start)} width={at(mark.end) - at(mark.start)} className="bottom-3 h-1 bg-white" />
      ))}
      {edit.titles.map((title) => (
        <Lane key={title.id} left={at(title.start)} width={at(title.end) - at(title.start)} className="bottom-0 h-1.5 bg-primary" />
      ))}
      {edit.zooms.map((zoom, index) => (
        <Lane key={`z-${index}`} left={at(zoom.start)} width={at(zoom.end) - at(zoom.start)} className="top-0 h-1.5 bg-violet-400" />
      ))}
      {(edit.camera?.layouts ?? []).map((layout) => (
        <Lane key={`l-${layout.start}`} left={at(layout.start)} width={at(layout.end) - at(layout.start)} className="top-2 h-3.5">
          <span className="block h-full truncate rounded bg-[#0070ab]/85 px-1 text-[9px] leading-3.5 text-white">
            {layoutNames[layout.kind]}
          </span>
        </Lane>
      ))}
      <Lane left={at(edit.start)} width={at(edit.end) - at(edit.start)} className="top-0 h-[3px] bg-trim" />
      <Lane left={at(edit.start)} width={at(edit.end) - at(edit.start)} className="bottom-0 h-[3px] bg-trim" />
    </>
  );
});

function PlayheadLine({ playhead, span, onKeyDown }: { playhead: Playhead; span: number; onKeyDown: (event: KeyboardEvent<HTMLDivElement>) => void }) {
  const t = usePlayheadTime(playhead);
  return (
    <div
      role="slider"
      tabIndex={0}
      aria-label="Playhead"
      aria-valuemin={0}
      aria-valuemax={span}
      aria-valuenow={t}
      aria-valuetext={formatDurationTenths(t)}
      onKeyDown={onKeyDown}
      className="absolute -top-1 -bottom-1 z-20 w-0.5 -translate-x-px bg-danger focus-visible:outline-2 focus-visible:outline-ring"
      style={{ left: `${(Math.min(Math.max(t, 0), span) / span) * 100}%` }}
    >
      <span className="absolute -top-1 left-1/2 size-2 -translate-x-1/2 rotate-45 bg-danger" />
    </div>
  );
}

export function Timeline(props: TimelineProps) {
  const { edit, duration, playhead } = props;
  const { ref, width } = useWidth();
  const span = duration > 0 ? duration : 1;
  const step = tickStep(width, span);
  const at = (t: number) => Math.min(Math.max(t, 0), span) / span;
  const timeAt = (clientX: number) => {
    const box = ref.current!.getBoundingClientRect();
    return (Math.min(Math.max(clientX - box.left, 0), box.width) / (box.width || 1)) * span;
  };
  const changed = edit.cuts.length > 0 || edit.speed_regions.length > 0 || edit.speed !== 1;
  const length = exportedLength(edit.start, edit.end, edit.cuts, edit.speed, edit.speed_regions);
  const seeking = useRef(false);
  const trimDrag = useRef<"start" | "end" | null>(null);

  const onTrackDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    capturePointer(event.currentTarget, event.pointerId);
    seeking.current = true;
    props.onScrub?.(true);
    props.onSeek(timeAt(event.clientX));
  };
  const onTrackMove = (event: PointerEvent<HTMLDivElement>) => {
    if (seeking.current) props.onSeek(timeAt(event.clientX));
  };
  const endSeek = () => {
    if (!seeking.current) return;
    seeking.current = false;
    props.onScrub?.(false);
  };
  const seekHandlers = {
    onPointerDown: onTrackDown,
    onPointerMove: onTrackMove,
    onPointerUp: endSeek,
    onPointerCancel: endSeek,
    onLostPointerCapture: endSeek,
  };

  const handleDown = (handle: "start" | "end") => (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    capturePointer(event.currentTarget, event.pointerId);
    event.currentTarget.focus();
    trimDrag.current = handle;
  };
  const handleMove = (event: PointerEvent<HTMLDivElement>) => {
    const handle = trimDrag.current;
    if (!handle) return;
    const next = moveTrim(edit, handle, timeAt(event.clientX), span);
    if (!next) return;
    props.onPreview(next);
    props.onSeek(handle === "start" ? next.start : next.end);
  };
  const handleUp = () => {
    if (!trimDrag.current) return;
    trimDrag.current = null;
    props.onCommit();
  };
  const handleKey = (handle: "start" | "end") => (event: KeyboardEvent<HTMLDivElement>) => {
    const delta = event.shiftKey ? 1 : 0.1;
    const current = handle === "start" ? edit.start : edit.end;
    const targets: Record<string, number> = {
      ArrowLeft: current - delta,
      ArrowDown: current - delta,
      ArrowRight: current + delta,
      ArrowUp: current + delta,
      Home: 0,
      End: span,
    };
    const target = targets[event.key];
    if (target === undefined) return;
    event.preventDefault();
    const next = moveTrim(edit, handle, target, span);
    if (!next) return;
    props.onApply(next);
    props.onSeek(handle === "start" ? next.start : next.end);
  };
  const playheadKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const delta = event.shiftKey ? 1 : 0.1;
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    event.preventDefault();
    const next = playhead.get() + (event.key === "ArrowLeft" ? -delta : delta);
    props.onSeek(Math.min(Math.max(next, 0), span));
  };

  const handle = (which: "start" | "end") => (
    <div
      role="slider"
      tabIndex={0}
      aria-label={which === "start" ? "Trim start" : "Trim end"}
      aria-valuemin={0}
      aria-valuemax={span}
      aria-valuenow={which === "start" ? edit.start : edit.end}
      aria-valuetext={formatDurationTenths(which === "start" ? edit.start : edit.end)}
      onPointerDown={handleDown(which)}
      onPointerMove={handleMove}
      onPointerUp={handleUp}
      onPointerCancel={handleUp}
      onLostPointerCapture={handleUp}
      onKeyDown={handleKey(which)}
      className={cn(
        "absolute inset-y-0 z-10 w-3 cursor-ew-resize bg-trim focus-visible:outline-2 focus-visible:outline-ring",
        which === "start" ? "-translate-x-full rounded-l-md" : "rounded-r-md",
      )}
      style={{ left: `${at(which === "start" ? edit.start : edit.end) * 100}%` }}
    />
  );

  return (
    <div className="px-3 pt-2 pb-1">
      <div className="flex items-center justify-between text-[11.5px] text-muted-foreground">
        <span>
          {formatDurationTenths(edit.start)} – {formatDurationTenths(edit.end)}
        </span>
        <span>
          {changed ? "Exported length" : "Trimmed duration"}{" "}
          <b className="text-foreground" data-testid="exported-length">
            {formatDurationTenths(length)}
          </b>{" "}
          / {formatDurationTenths(duration)}
        </span>
      </div>
      {/* The ruler seeks like the track below it: both span the same width. */}
      <div
        data-testid="timeline-ruler"
        {...seekHandlers}
        className="relative mt-1 h-5 cursor-pointer touch-none text-[10px] text-muted-foreground select-none"
        aria-hidden
      >
        {ticks(span, step).map((value, index, all) => (
          <span
            key={value}
            className="absolute top-0 flex flex-col"
            style={{
              left: `${at(value) * 100}%`,
              transform: index === 0 ? undefined : index === all.length - 1 && value > 0 ? "translateX(-100%)" : "translateX(-50%)",
              alignItems: index === 0 ? "flex-start" : index === all.length - 1 ? "flex-end" : "center",
            }}
          >
            <span className="h-1.5 w-px bg-current" />
            {tickLabel(value, step)}
          </span>
        ))}
      </div>
      <div
        ref={ref}
        data-testid="timeline-track"
        {...seekHandlers}
        className="relative h-16 touch-none overflow-visible rounded-lg bg-muted select-none"
      >
        <div className="absolute inset-0 overflow-hidden rounded-lg">
          <TrackLayers
            recording={props.recording}
            edit={edit}
            span={span}
            silences={props.silences}
            onRestoreCut={props.onRestoreCut}
            onAcceptSilence={props.onAcceptSilence}
          />
        </div>
        {handle("start")}
        {handle("end")}
        <PlayheadLine playhead={playhead} span={span} onKeyDown={playheadKey} />
      </div>
    </div>
  );
}
