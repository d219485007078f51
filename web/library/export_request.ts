// What an export asks of the host: the qualities offered, the request built from an edit, the size plan
// for a target file size, and the corrections and blocks that keep the dialog from asking the refused.

import type { Recording } from "../data/types";
import { type Edit, type ExportPreset, toVideoEdits } from "../editor/edit";
import { exportedLength } from "../editor/time_map";

export const exportPresetOptions: { value: ExportPreset; label: string; description: string }[] = [
  { value: "small", label: "Small", description: "Compressed for sharing and messaging." },
  { value: "1080p", label: "1080p", description: "Full HD — great for most uses." },
  { value: "high_quality", label: "High Quality", description: "Higher bitrate for crisp detail." },
  { value: "4k", label: "4K", description: "2160p output for high-resolution displays." },
  { value: "gif", label: "GIF", description: "Animated GIF for chats and docs. Up to 2 minutes, no sound." },
  { value: "prores4444", label: "ProRes 4444", description: "Large MOV for editing apps. Keeps a transparent background." },
  { value: "passthrough", label: "Original", description: "Fastest: copied as recorded. With a trim or cuts, the frames up to the next keyframe and the sound are encoded anew." },
];

export const exportPresetLabels: Record<ExportPreset, string> = {
  small: "Small",
  "1080p": "1080p",
  high_quality: "High Quality",
  "4k": "4K",
  passthrough: "Original",
  audio_only: "Audio Only",
  gif: "GIF",
  prores4444: "ProRes 4444",
};

export type SubtitleChoice = "none" | "srt" | "vtt" | "both";
export interface SubtitleFiles {
  srt: boolean;
  vtt: boolean;
}

export function subtitleFilesFor(choice: SubtitleChoice): SubtitleFiles | undefined {
  if (choice === "none") return undefined;
  return { srt: choice === "srt" || choice === "both", vtt: choice === "vtt" || choice === "both" };
}

type RecordingFacts = Pick<Recording, "id" | "camera_track" | "width" | "height" | "zoomed">;

export function buildExportRequest(
  recording: RecordingFacts,
  duration: number,
  edit: Edit,
  preset: ExportPreset,
  container: "mp4" | "mov",
  targetSizeMb: number | null = null,
  subtitles?: SubtitleFiles,
): Record<string, unknown> {
  const withSubtitles = subtitles !== undefined && preset !== "gif";
  const targetCapable = !["audio_only", "gif", "passthrough", "prores4444"].includes(preset);
  const request: Record<string, unknown> = {
    recording_id: recording.id,
    container: preset === "prores4444" ? "mov" : container,
    preset,
    trim_start_seconds: edit.start > 0 ? edit.start : null,
    trim_end_seconds: edit.end < duration ? edit.end : null,
    mute: preset === "audio_only" ? false : edit.mute,
    output_path: null,
    edits: toVideoEdits(edit, preset, recording, withSubtitles),
    target_size_mb: targetSizeMb !== null && targetCapable ? targetSizeMb : null,
  };
  if (withSubtitles) request.subtitles = subtitles;
  return request;
}

export interface SizePlan {
  video_kbps: number;
  audio_kbps: number;
  max_height: number;
  clamped: boolean;
  min_mb: number;
}

export function planSizeTarget(seconds: number, megabytes: number, hasSound: boolean): SizePlan {
  const length = Number.isFinite(seconds) && seconds > 0 ? seconds : 1;
  const total = (((megabytes * 1_000_000 * 8) / 1000) * 0.96) / length;
  const audio = hasSound ? (total < 600 ? 64 : 128) : 0;
  const raw = Math.floor(total - audio);
  const video = Math.min(40_000, Math.max(250, raw));
  return {
    video_kbps: video,
    audio_kbps: audio,
    max_height: video < 1000 ? 720 : video < 2500 ? 1080 : 2160,
    clamped: raw < 250,
    min_mb: Math.ceil((((250 + audio) * 1000) / 8 * length / 0.96 / 1_000_000) * 10) / 10,
  };
}

export function presetMaxHeight(preset: ExportPreset): number | undefined {
  return ({ small: 540, "1080p": 1080, "4k": 2160 } as Partial<Record<ExportPreset, number>>)[preset];
}

const hasText = (text: string | null | undefined) => typeof text === "string" && text.trim() !== "";

export function needsReencode(edit: Edit): boolean {
  return (
    edit.speed !== 1 ||
    edit.volume < 0.999 ||
    edit.crop !== null ||
    edit.titles.length > 0 ||
    edit.frame !== null ||
    edit.zooms.length > 0 ||
    Boolean(edit.cursor?.draw) ||
    edit.speed_regions.length > 0 ||
    edit.regions.length > 0 ||
    edit.fades.fade_in > 0 ||
    edit.fades.fade_out > 0 ||
    edit.music !== null ||
    (Boolean(edit.captions?.burn_in) && captionText(edit))
  );
}

export const captionText = (edit: Edit) => (edit.captions?.segments ?? []).some((segment) => hasText(segment.text));

export const blankText = (edit: Edit) =>
  edit.titles.some((title) => !hasText(title.text)) ||
  edit.regions.some((mark) => mark.kind === "text" && !hasText(mark.text));

export const outputLength = (edit: Edit) =>
  exportedLength(edit.start, edit.end, edit.cuts, edit.speed, edit.speed_regions);

export const isTransparent = (edit: Edit) => edit.frame?.background.kind === "transparent";

const gifLimit = 120.5;

// The preset a changed edit forces, or the given one when it still fits.
export function correctedPreset(preset: ExportPreset, edit: Edit): ExportPreset {
  if (isTransparent(edit)) return preset === "prores4444" ? preset : "prores4444";
  if (preset === "passthrough" && needsReencode(edit)) return "1080p";
  if (preset === "gif" && outputLength(edit) > gifLimit) return "1080p";
  return preset;
}

// Why a quality card is greyed out, or null when it can be chosen.
export function presetBlockedReason(preset: ExportPreset, edit: Edit): string | null {
  if (isTransparent(edit) && preset !== "prores4444") return "No transparency here — the background would be lost.";
  if (preset === "gif" && outputLength(edit) > gifLimit) return "Longer than 2 minutes — trim it first.";
  if (preset === "passthrough" && needsReencode(edit)) return "Not available with these edits — they need re-encoding.";
  return null;
}

const counted = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

export function editsSummary(edit: Edit, cursorText: string | null): string | null {
  const parts: string[] = [];
  if (edit.cuts.length > 0) parts.push(counted(edit.cuts.length, "deleted segment", "deleted segments"));
  if (edit.speed !== 1) parts.push(`${edit.speed}× speed`);
  if (edit.speed_regions.length > 0) parts.push(counted(edit.speed_regions.length, "speed region", "speed regions"));
  if (edit.volume < 0.999 && !edit.mute) parts.push(`${Math.round(edit.volume * 100)}% volume`);
  if (edit.crop) parts.push("cropped");
  if (edit.zooms.length > 0) parts.push(counted(edit.zooms.length, "zoom", "zooms"));
  if (edit.titles.length > 0) parts.push(counted(edit.titles.length, "title", "titles"));
  if (cursorText) parts.push(cursorText);
  if (edit.regions.length > 0) parts.push(counted(edit.regions.length, "mark on the video", "marks on the video"));
  if (edit.fades.fade_in > 0 || edit.fades.fade_out > 0) parts.push("sound fades");
  if (edit.music) parts.push("background music");
  if (edit.captions?.burn_in && captionText(edit)) parts.push("captions drawn in");
  return parts.length > 0 ? parts.join(" · ") : null;
}

// What the export does with sound: a GIF has none to include.
export const audioSummary = (edit: Edit, preset: string) => (preset === "gif" ? "None in a GIF" : edit.mute ? "Muted" : "Included");

export function timeLeftText(seconds: number | null | undefined): string {
  if (typeof seconds !== "number" || !Number.isFinite(seconds)) return "Estimating…";
  if (seconds < 10) return "Almost done";
  if (seconds < 60) return `About ${Math.max(10, Math.round(seconds / 5) * 5)} sec left`;
  return `About ${Math.round(seconds / 60)} min left`;
}

// The target a typed text stands for, or null when it is not one the host takes.
export function parseTargetSize(text: string): number | null {
  const value = Number(text.trim());
  return text.trim() !== "" && Number.isFinite(value) && value >= 1 && value <= 4096 ? value : null;
}

// The target taken when "Fit to a file size" is switched on.
export function targetWhenSwitchedOn(text: string): number {
  const value = Number(text.trim());
  return text.trim() !== "" && Number.isFinite(value) && value >= 1 ? Math.min(value, 4096) : 25;
}

// Where the file lands, named as the host names it: a GIF ends in "(GIF)", any other video in "(Edited)".
export function savedBesideNote(preset: ExportPreset): string {
  const suffix = preset === "gif" ? "a “(GIF)”" : "an “(Edited)”";
  return `Saved next to the original with ${suffix} suffix. Your original recording is never modified.`;
}

// What an Original-quality export does around a trim or cut: a copied picture can only start at a key
// frame and copied sound only at the edge of one of its frames, so those parts are encoded anew.
export function originalQualityNotes(preset: ExportPreset, edit: Edit, trimmed: boolean, hasSound: boolean): string[] {
  if (preset !== "passthrough") return [];
  const notes: string[] = [];
  if (edit.cuts.length > 0 && edit.fades.cut_fade > 0 && hasSound) {
    notes.push("Original quality encodes the sound of each kept part anew but doesn't fade it at the cuts. Choose another quality to fade them.");
  }
  if (trimmed) {
    const anew = hasSound ? "and the sound are encoded anew" : "are encoded anew";
    notes.push(
      `The frames from each trim or cut to the next keyframe ${anew} and the rest of the picture is copied, so the result starts and ends exactly where you trimmed.`,
    );
  }
  return notes;
}
