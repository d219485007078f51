// How one recording's facts read on its detail page.

import { formatBitrate, formatBytes, formatDateTime, formatDimensions, formatDuration, resolutionLabel } from "../data/format";
import type { Recording } from "../data/types";
import { recordingBytes } from "./library_view";

const codecNames: Record<string, string> = {
  h264: "H.264",
  avc: "H.264",
  hevc: "HEVC (H.265)",
  h265: "HEVC (H.265)",
  prores422: "ProRes 422",
  prores: "ProRes",
};

export function codecName(codec: string | null | undefined): string {
  if (!codec) return "—";
  return codecNames[codec.toLowerCase()] ?? codec.toUpperCase();
}

export function resolutionFact(width: number, height: number): string {
  const dimensions = formatDimensions(width, height);
  const label = resolutionLabel(width, height);
  return label === dimensions ? dimensions : `${dimensions} · ${label}`;
}

export function frameRateFact(fps: number): string {
  if (!(typeof fps === "number" && Number.isFinite(fps) && fps > 0)) return "—";
  return `${Math.round(fps * 100) / 100} fps`;
}

export function sizeFact(recording: Pick<Recording, "file_size" | "camera_track_size">): string {
  const camera = recording.camera_track_size ?? 0;
  const total = formatBytes(recordingBytes(recording));
  return camera > 0 ? `${total} (incl. ${formatBytes(camera)} camera track)` : total;
}

export interface FactRow {
  label: string;
  value: string;
  muted?: boolean;
}

export function factRows(recording: Recording): FactRow[] {
  const onOff = (on: boolean): FactRow["value"] => (on ? "On" : "Off");
  const rows: FactRow[] = [
    { label: "Duration", value: formatDuration(recording.duration_seconds) },
    { label: "Resolution", value: resolutionFact(recording.width, recording.height) },
    { label: "Frame Rate", value: frameRateFact(recording.fps) },
    { label: "Codec", value: codecName(recording.codec) },
    { label: "Bitrate", value: recording.bitrate > 0 ? formatBitrate(recording.bitrate) : "—" },
    { label: "Size", value: sizeFact(recording) },
    { label: "Created", value: formatDateTime(recording.created_at) },
    { label: "System Audio", value: onOff(recording.audio_enabled), muted: !recording.audio_enabled },
    { label: "Microphone", value: onOff(recording.microphone_enabled), muted: !recording.microphone_enabled },
  ];
  if (recording.camera_enabled) rows.push({ label: "Camera", value: "On" });
  if (recording.keystroke_track) {
    rows.push({ label: "Keystrokes", value: recording.keystroke_track.shown ? "Shown · editable" : "Hidden · editable" });
  }
  return rows;
}

// The version a recording's file and thumbnail are loaded with: it changes when the file is
// rewritten (its size or length, a rebuild with keystroke labels or zooms), never for a rename or a
// favourite, so the player keeps its source and its place.
export function fileVersion(
  recording: Pick<Recording, "file_size" | "duration_seconds" | "zoomed" | "keystroke_track">,
): string {
  const keys = recording.keystroke_track;
  const labels = keys ? `${keys.baked ? "b" : ""}${keys.shown ? "s" : ""}${keys.hidden.join(",")}` : "";
  return `${recording.file_size}-${recording.duration_seconds}-${recording.zoomed ? "z" : ""}-${labels}`;
}

export function factsLine(recording: Recording): string {
  return `${formatDateTime(recording.created_at)} · ${formatDuration(recording.duration_seconds)} · ${formatBytes(recordingBytes(recording))}`;
}

// The folder part of a path: everything before its last "/", or "/" when nothing is left.
export function folderOf(path: string): string {
  const cut = path.lastIndexOf("/");
  const folder = cut < 0 ? "" : path.slice(0, cut);
  return folder === "" ? "/" : folder;
}

// A start time from the address: only a finite number of at least 0.
export function parseStartTime(value: string | null): number | null {
  if (value === null || value.trim() === "") return null;
  const seconds = Number(value);
  return Number.isFinite(seconds) && seconds >= 0 ? seconds : null;
}
