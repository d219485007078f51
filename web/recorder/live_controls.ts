// Which live-recording controls are usable, and how the running recording's figures read.

import type { RecorderAction } from "../data/recorder_controls";
import type { CaptureSource, RecorderMetrics, RecorderState } from "../data/types";

export const recorderStateLabels: Record<RecorderState, string> = {
  idle: "Ready",
  preparing: "Preparing…",
  recording: "Recording",
  paused: "Paused",
  stopping: "Stopping…",
  finalizing: "Finalizing…",
  processing: "Processing…",
  completed: "Completed",
  failed: "Failed",
  recovering: "Recovering…",
};

export interface ControlInput {
  state: RecorderState;
  pending: RecorderAction | null;
  source: CaptureSource | null;
  capturePending: boolean;
}

export interface ControlStates {
  showResume: boolean;
  pauseDisabled: boolean;
  stopDisabled: boolean;
  screenshotDisabled: boolean;
  webcamDisabled: boolean;
}

export function controlStates({ state, pending, source }: ControlInput): ControlStates {
  const running = state === "recording" || state === "paused";
  return {
    showResume: state === "paused",
    pauseDisabled: pending !== null || (state !== "paused" && state !== "recording"),
    stopDisabled: pending !== null || !running,
    // A capture device's picture is not the screen: the host refuses a screenshot of it.
    screenshotDisabled: !source || !running || source.type === "device",
    webcamDisabled: !running,
  };
}

// What the Screenshot button captures: the display under the pointer for a camera recording.
export function screenshotTarget(source: CaptureSource): CaptureSource | "active-display" {
  return source.type === "camera" ? "active-display" : source;
}

export function outputText(width: number | null | undefined, height: number | null | undefined): string {
  return width && height ? `${width} × ${height}` : "—";
}

export const storageBadges: Record<RecorderMetrics["storage_level"], { label: string; tone: "success" | "warning" | "danger" }> = {
  ok: { label: "Storage OK", tone: "success" },
  low: { label: "Storage Low", tone: "warning" },
  critical: { label: "Storage Critical", tone: "danger" },
};

export const fpsText = (fps: number) => `${(Number.isFinite(fps) ? fps : 0).toFixed(1)} fps`;
