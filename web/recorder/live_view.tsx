// The running recording: its state, timer and source, the controls, and optionally live metrics.

import { Camera, LoaderCircle, Pause, Play, Square, Video, VideoOff } from "lucide-react";
import { useState } from "react";

import { api } from "../data/commands";
import { formatBitrate, formatBytes, formatDuration } from "../data/format";
import { showErrorToast } from "../data/notices";
import { useRecorderControls, useRecorderElapsed } from "../data/recorder_controls";
import { recorderStore } from "../data/stores";
import type { CaptureWindow, Display, RecorderMetrics, RecorderSnapshot } from "../data/types";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { LevelBar } from "./level_meters";
import { controlStates, fpsText, outputText, recorderStateLabels, screenshotTarget, storageBadges } from "./live_controls";
import { useQuickCapture } from "./quick_capture";
import { describeSource } from "./sources";

function MetricTile({ label, value, tone }: { label: string; value: string; tone?: "warning" | "danger" }) {
  return (
    <div className="rounded-xl bg-muted px-3 py-2.5">
      <p className="text-[11.5px] text-muted-foreground">{label}</p>
      <p className={cn("tabular text-[15px] font-semibold", tone === "warning" && "text-warning", tone === "danger" && "text-danger")}>
        {value}
      </p>
    </div>
  );
}

export function LiveMetricsPanel({ snapshot, metrics }: { snapshot: RecorderSnapshot; metrics: RecorderMetrics | null }) {
  const badge = metrics ? storageBadges[metrics.storage_level] : null;
  const availableTone =
    metrics?.storage_level === "critical" ? "danger" : metrics?.storage_level === "low" ? "warning" : undefined;
  return (
    <section aria-label="Live Metrics" className="card-surface mx-auto mt-4 w-full max-w-[720px] p-4">
      <div className="mb-3 flex items-center justify-between">
        <h2 className="text-[13px] font-semibold">Live Metrics</h2>
        {badge && (
          <Badge size="sm" variant={badge.tone}>
            {badge.label}
          </Badge>
        )}
      </div>
      {!metrics ? (
        <p className="text-[12.5px] text-muted-foreground">Waiting for the first metrics sample…</p>
      ) : (
        <>
          <div className="@container">
            <div className="grid grid-cols-2 gap-2 @min-[40rem]:grid-cols-3">
              <MetricTile label="Frame Rate" value={fpsText(metrics.fps)} />
              <MetricTile
                label="Dropped Frames"
                value={metrics.frames_dropped.toLocaleString("en-US")}
                tone={metrics.frames_dropped > 0 ? "warning" : undefined}
              />
              <MetricTile label="Bitrate" value={formatBitrate(metrics.bitrate)} />
              <MetricTile label="Output" value={outputText(snapshot.output_width, snapshot.output_height)} />
              <MetricTile label="Written" value={formatBytes(metrics.bytes_written)} />
              <MetricTile label="Available" value={formatBytes(metrics.available_bytes)} tone={availableTone} />
            </div>
          </div>
          {(snapshot.microphone_enabled || snapshot.system_audio_enabled) && (
            <div className="mt-3 flex flex-col gap-1.5">
              {snapshot.microphone_enabled && <LevelBar kind="microphone" db={metrics.microphone_level_db} />}
              {snapshot.system_audio_enabled && <LevelBar kind="system" db={metrics.system_audio_level_db} />}
            </div>
          )}
        </>
      )}
    </section>
  );
}

function StateIndicator({ state }: { state: RecorderSnapshot["state"] }) {
  if (state === "stopping" || state === "finalizing" || state === "processing") {
    return <LoaderCircle className="size-3.5 animate-spin" aria-hidden />;
  }
  const pulsing = state === "recording" || state === "preparing";
  const color = state === "recording" ? "bg-danger" : state === "paused" || state === "preparing" ? "bg-warning" : "bg-muted-foreground";
  return (
    <span className="relative flex size-2.5" aria-hidden>
      {pulsing && <span className={cn("absolute inset-0 animate-ping rounded-full opacity-60", color)} />}
      <span className={cn("relative size-2.5 rounded-full", color)} />
    </span>
  );
}

export function LiveRecordingView({
  snapshot,
  displays,
  windows,
  showMetrics,
}: {
  snapshot: RecorderSnapshot;
  displays: readonly Display[] | undefined;
  windows: readonly CaptureWindow[] | undefined;
  showMetrics: boolean;
}) {
  const controls = useRecorderControls();
  const elapsed = useRecorderElapsed();
  const quick = useQuickCapture();
  const [toggling, setToggling] = useState(false);
  const { state, source } = snapshot;
  const flags = controlStates({ state, pending: controls.pending, source, capturePending: quick.pending });
  const metrics = controls.metrics ?? snapshot.metrics;
  const time = formatDuration(elapsed, true);

  const screenshot = () => {
    if (!source) return;
    const target = screenshotTarget(source);
    void (target === "active-display" ? quick.captureActiveDisplay() : quick.capture(target));
  };
  const toggleWebcam = async () => {
    setToggling(true);
    try {
      recorderStore.setSnapshot(await api.toggleCameraOverlay());
    } catch (error) {
      showErrorToast(error, "Couldn't switch the webcam overlay");
    } finally {
      setToggling(false);
    }
  };
  const ignore = () => undefined;

  return (
    <div>
      <section aria-label="Recording" className="card-surface mx-auto w-full max-w-[720px] overflow-hidden">
        <div className="flex flex-col items-center gap-3 px-6 pt-6 pb-5 text-center">
          <span
            role="status"
            aria-live="polite"
            className={cn(
              "inline-flex items-center gap-2 rounded-full px-3 py-1 text-[12.5px] font-medium",
              state === "recording" ? "bg-danger-soft text-danger" : state === "paused" ? "bg-warning-soft text-warning" : "bg-muted text-muted-foreground",
            )}
          >
            <StateIndicator state={state} />
            {recorderStateLabels[state]}
          </span>
          <p
            role="timer"
            aria-label={`Elapsed ${time}`}
            className={cn("tabular text-[56px] leading-none font-semibold tracking-[-0.02em]", state === "paused" && "opacity-55")}
          >
            {time}
          </p>
          <p className="text-[13px] text-muted-foreground">{describeSource(source, displays, windows)}</p>
          <div className="flex flex-wrap justify-center gap-1.5">
            {snapshot.microphone_enabled && <Badge>Microphone</Badge>}
            {snapshot.system_audio_enabled && <Badge>System Audio</Badge>}
            {snapshot.camera_enabled && <Badge>{snapshot.camera_visible ? "Webcam On" : "Webcam Hidden"}</Badge>}
          </div>
        </div>
        <div className="flex flex-wrap items-center justify-center gap-2 border-t bg-muted px-6 py-4">
          {flags.showResume ? (
            <Button size="lg" loading={controls.pending === "resume"} disabled={flags.pauseDisabled} onClick={() => controls.resume().catch(ignore)}>
              {controls.pending !== "resume" && <Play aria-hidden />}
              Resume
            </Button>
          ) : (
            <Button size="lg" loading={controls.pending === "pause"} disabled={flags.pauseDisabled} onClick={() => controls.pause().catch(ignore)}>
              {controls.pending !== "pause" && <Pause aria-hidden />}
              Pause
            </Button>
          )}
          <Button size="lg" variant="danger" loading={controls.pending === "stop"} disabled={flags.stopDisabled} onClick={() => controls.stop().catch(ignore)}>
            {controls.pending !== "stop" && <Square className="fill-current" aria-hidden />}
            Stop
          </Button>
          <Button size="lg" variant="ghost" loading={quick.pending} disabled={flags.screenshotDisabled} onClick={screenshot}>
            {!quick.pending && <Camera aria-hidden />}
            Screenshot
          </Button>
          {snapshot.camera_enabled && (
            <Button
              size="lg"
              variant="ghost"
              aria-pressed={snapshot.camera_visible}
              loading={toggling}
              disabled={flags.webcamDisabled}
              onClick={() => void toggleWebcam()}
            >
              {!toggling && (snapshot.camera_visible ? <VideoOff aria-hidden /> : <Video aria-hidden />)}
              {snapshot.camera_visible ? "Hide Webcam" : "Show Webcam"}
            </Button>
          )}
        </div>
      </section>
      {showMetrics && <LiveMetricsPanel snapshot={snapshot} metrics={metrics} />}
    </div>
  );
}
