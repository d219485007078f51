import type { BadgeVariant } from "../../ui/badge";
import type { PermissionKind, SystemInfo } from "../../data/types";

export const resolutionLabels: Record<string, string> = {
  auto: "Auto",
  "720p": "720p",
  "1080p": "1080p",
  "1440p": "1440p",
  "2160p": "4K",
};

export const qualityLabels: Record<string, string> = {
  low: "Low",
  medium: "Medium",
  high: "High",
  maximum: "Maximum",
};

// Completed recordings (and any status not listed) carry no badge.
export const recordingStatusBadges: Record<string, { variant: BadgeVariant; label: string }> = {
  preparing: { variant: "neutral", label: "Preparing" },
  recording: { variant: "danger", label: "Recording" },
  paused: { variant: "warning", label: "Paused" },
  stopping: { variant: "neutral", label: "Stopping" },
  processing: { variant: "primary", label: "Processing" },
  failed: { variant: "danger", label: "Failed" },
  recovered: { variant: "warning", label: "Recovered" },
};

export const permissionLabels: Record<PermissionKind, string> = {
  screen_recording: "Screen Recording",
  microphone: "Microphone",
  camera: "Camera",
  // Reading keys here needs the X server's XInput extension, in an X11 session.
  input_monitoring: "Key Reading (XInput)",
};

// Why system audio can't be recorded here: no sound server answers, or it has no output to record.
export function systemAudioMissing(system: Pick<SystemInfo, "supports_microphone_capture">): string {
  return system.supports_microphone_capture ? "No output to record" : "No sound server";
}

export const recentRecordingsShown = 5;
export const recentScreenshotsShown = 8;

// Newest first by creation time; the timestamps share one fixed format, so comparing the texts
// is chronological. The sort is stable, so equal times keep the host's order.
export function newestFirst<T extends { created_at: string }>(items: readonly T[], count: number): T[] {
  return [...items].sort((a, b) => b.created_at.localeCompare(a.created_at)).slice(0, count);
}

export function audioSummary(systemAudio: boolean | undefined, microphone: boolean | undefined): string {
  const parts = [systemAudio ? "system audio" : null, microphone ? "microphone" : null].filter(Boolean);
  return parts.length > 0 ? parts.join(" + ") : "no audio";
}
