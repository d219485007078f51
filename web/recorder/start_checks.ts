// What keeps Start disabled, the first reason that applies, and how the start bar words the estimate.

import { formatBytes, formatDimensions, formatMinutes } from "../data/format";
import type {
  CaptureSource,
  PermissionKind,
  PermissionStatus,
  Permissions,
  RecorderState,
  StorageEstimate,
  StorageLevel,
} from "../data/types";
import { isScreenMode, type RecorderMode } from "./sources";

export interface StartBlocker {
  message: string;
  permission?: { kind: PermissionKind; status: PermissionStatus };
}

export interface StartCheckInput {
  hasDraft: boolean;
  state: RecorderState;
  mode: RecorderMode;
  source: CaptureSource | null;
  deviceGuidance?: string;
  permissions: Partial<Permissions>;
  microphoneOn: boolean;
  webcamOverlayOn: boolean;
  advancedValid: boolean;
  estimateLevel: StorageLevel | null;
}

const refused = (status: PermissionStatus | undefined): status is PermissionStatus =>
  status !== undefined && status !== "granted";

const noSourceMessages: Partial<Record<RecorderMode, string>> = {
  window: "Choose a window to record",
  area: "Select an area to record",
  camera: "Connect a camera",
};

export function startBlocker(input: StartCheckInput): StartBlocker | null {
  const { permissions } = input;
  if (!input.hasDraft) return { message: "Loading options…" };
  if (input.state === "recovering") return { message: "Recovering a previous session…" };
  if (!input.source) {
    if (input.mode === "device") return { message: input.deviceGuidance || "Connect a capture device" };
    return { message: noSourceMessages[input.mode] ?? "Choose a display to record" };
  }
  if (isScreenMode(input.mode)) {
    if (refused(permissions.screen_recording)) {
      return {
        message: "Screen Recording permission required",
        permission: { kind: "screen_recording", status: permissions.screen_recording },
      };
    }
    if (input.webcamOverlayOn && refused(permissions.camera)) {
      return {
        message: "Camera permission required for the webcam overlay",
        permission: { kind: "camera", status: permissions.camera },
      };
    }
  } else if (refused(permissions.camera)) {
    return { message: "Camera permission required", permission: { kind: "camera", status: permissions.camera } };
  } else if (input.microphoneOn && refused(permissions.microphone)) {
    return {
      message: "Microphone permission required",
      permission: { kind: "microphone", status: permissions.microphone },
    };
  }
  if (!input.advancedValid) return { message: "Fix the advanced options" };
  if (input.estimateLevel === "critical") return { message: "Not enough disk space" };
  return null;
}

export type Tone = "danger" | "warning" | "neutral";

export const estimateTone = (level: StorageLevel | null | undefined): Tone =>
  level === "critical" ? "danger" : level === "low" ? "warning" : "neutral";

export interface EstimateLines {
  first: string;
  cameraNote: string | null;
  second: string;
}

export function estimateLines(estimate: StorageEstimate): EstimateLines {
  const available = formatBytes(estimate.available_bytes);
  const first =
    `≈ ${formatBytes(estimate.bytes_per_minute)}/min · ${formatMinutes(estimate.estimated_minutes_available)} available · ` +
    `${formatDimensions(estimate.output_width, estimate.output_height)} output`;
  const cameraNote =
    estimate.camera_track_bytes_per_minute > 0
      ? ` (incl. ${formatBytes(estimate.camera_track_bytes_per_minute)}/min for the separate camera track)`
      : null;
  const second =
    estimate.level === "critical"
      ? `Only ${available} free — free up space to record.`
      : estimate.level === "low"
        ? `Disk space is running low (${available} free).`
        : `${available} free on the recordings volume`;
  return { first, cameraNote, second };
}

// The countdown after one tick: null when it ends (and the recording starts).
export function countdownTick(countdown: { remaining: number; total: number }) {
  return countdown.remaining <= 1 ? null : { ...countdown, remaining: countdown.remaining - 1 };
}

export const countdownText = (n: number) => `Recording starts in ${n} ${n === 1 ? "second" : "seconds"}`;
