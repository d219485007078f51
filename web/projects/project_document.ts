// A project's document: its clips (takes of library recordings and stills) and its music, and the
// operations the screens make on it. Every operation returns a new document.

import type { JsonObject, Recording } from "../data/types";
import { defaultCamera } from "../editor/camera";
import { defaultEdit, initialEdit, normaliseStoredEdit, type Edit, type MusicTrack } from "../editor/edit";
import { exportedLength } from "../editor/time_map";

export interface RecordingClip {
  kind: "recording";
  id: string;
  recording_id: string;
  edit: JsonObject | null;
}

export interface ImageClip {
  kind: "image";
  id: string;
  path: string;
  name: string;
  duration: number;
  fit: "fit" | "fill";
  width: number;
  height: number;
}

export type ProjectClip = RecordingClip | ImageClip;

export interface ProjectDocument {
  version: number;
  clips: ProjectClip[];
  music: MusicTrack | null;
}

export const maxProjectClips = 50;
export const stillDurationBounds = { min: 0.5, max: 60, default: 3 };

export function readDocument(value: unknown): ProjectDocument {
  const document = (typeof value === "object" && value !== null ? value : {}) as Partial<ProjectDocument>;
  return {
    version: typeof document.version === "number" ? document.version : 1,
    clips: Array.isArray(document.clips) ? document.clips : [],
    music: document.music ?? null,
  };
}

export function findRecordingClip(document: ProjectDocument, clipId: string): RecordingClip | undefined {
  return document.clips.find((clip): clip is RecordingClip => clip.id === clipId && clip.kind === "recording");
}

export const takeClipFor = (recordingId: string, edit: JsonObject | null): RecordingClip => ({
  kind: "recording",
  id: crypto.randomUUID(),
  recording_id: recordingId,
  edit,
});

export const stillClipFor = (image: { path: string; name: string; width?: number; height?: number }): ImageClip => ({
  kind: "image",
  id: crypto.randomUUID(),
  path: image.path,
  name: image.name,
  duration: stillDurationBounds.default,
  fit: "fit",
  width: image.width ?? 0,
  height: image.height ?? 0,
});

interface PresetStoreLike {
  presets?: { id?: unknown; invalid?: unknown }[];
  default_id?: unknown;
}

export function newTakeEdit(recording: Recording, store: PresetStoreLike | undefined): Edit {
  const preset = (store?.presets ?? []).find((entry) => entry.id === store?.default_id && !entry.invalid) ?? null;
  const first = initialEdit({ duration: recording.duration_seconds, settled: true, defaultPreset: preset, recording, container: null });
  const edit = first?.edit ?? defaultEdit(recording.duration_seconds);
  return recording.camera_track ? { ...edit, camera: defaultCamera(recording.camera_track, recording.width, recording.height) } : edit;
}

// The clips that fit go in, in their order, before the clip at `index`; none already there is dropped.
export function insertClips(document: ProjectDocument, clips: readonly ProjectClip[], index: number): ProjectDocument {
  const at = Math.min(Math.max(0, Math.trunc(index) || 0), document.clips.length);
  const room = Math.max(0, maxProjectClips - document.clips.length);
  const added = clips.slice(0, room);
  return { ...document, clips: [...document.clips.slice(0, at), ...added, ...document.clips.slice(at)] };
}

export function moveClip(document: ProjectDocument, from: number, to: number): ProjectDocument {
  const count = document.clips.length;
  if (from === to || from < 0 || to < 0 || from >= count || to >= count) return document;
  const clips = [...document.clips];
  const [moved] = clips.splice(from, 1);
  clips.splice(to, 0, moved!);
  return { ...document, clips };
}

export function removeClip(document: ProjectDocument, clipId: string): ProjectDocument {
  if (document.clips.length <= 1) return document;
  return { ...document, clips: document.clips.filter((clip) => clip.id !== clipId) };
}

export function updateClip(document: ProjectDocument, clipId: string, changes: Partial<ProjectClip>): ProjectDocument {
  return {
    ...document,
    clips: document.clips.map((clip) => (clip.id === clipId ? ({ ...clip, ...changes } as ProjectClip) : clip)),
  };
}

export function clampStillSeconds(value: number): number {
  if (!Number.isFinite(value)) return stillDurationBounds.default;
  const clamped = Math.min(stillDurationBounds.max, Math.max(stillDurationBounds.min, value));
  return Math.round(clamped * 10) / 10;
}

export function newRecordingProject(recordingId: string, edit: JsonObject | null, clipId: string): ProjectDocument {
  return { version: 1, clips: [{ kind: "recording", id: clipId, recording_id: recordingId, edit }], music: null };
}

export type Takes = ReadonlyMap<string, Recording>;

export const takeEdit = (clip: RecordingClip, recording: Recording): Edit => normaliseStoredEdit(clip.edit, recording.duration_seconds);

export function clipLength(clip: ProjectClip, takes: Takes): number {
  if (clip.kind === "image") return clip.duration;
  const recording = takes.get(clip.recording_id);
  if (!recording) return 0;
  const edit = takeEdit(clip, recording);
  return exportedLength(edit.start, edit.end, edit.cuts, edit.speed, edit.speed_regions);
}

export interface Span {
  id: string;
  start: number;
  length: number;
}

export function projectSpans(document: ProjectDocument, takes: Takes): { spans: Span[]; total: number } {
  let total = 0;
  const spans = document.clips.map((clip) => {
    const span = { id: clip.id, start: total, length: clipLength(clip, takes) };
    total += span.length;
    return span;
  });
  return { spans, total };
}

export function spanAt(spans: readonly Span[], time: number): { id: string; offset: number } | undefined {
  const span = spans.find((candidate) => candidate.start <= time && time < candidate.start + candidate.length);
  return span ? { id: span.id, offset: time - span.start } : undefined;
}

export const projectMusic = (document: ProjectDocument): MusicTrack | null => document.music ?? null;

export function exportBlocker(document: ProjectDocument, missingRecordings: readonly string[], missingImages: readonly string[]): string | null {
  const missingTake = document.clips.some((clip) => clip.kind === "recording" && missingRecordings.includes(clip.recording_id));
  if (missingTake) return "A take in this project was deleted from the library. Remove it from the project to export.";
  if (document.clips.some((clip) => clip.kind === "image" && missingImages.includes(clip.path))) {
    return "A still's image is missing. Remove it, or add it again.";
  }
  if (!document.clips.some((clip) => clip.kind === "recording")) return "Add at least one take.";
  return null;
}

// Shown where a still's picture could not be read (the export refuses it too, by name).
export const stillUnreadable = "This still couldn't be read. Choose it again.";

export function clipTitle(clip: ProjectClip, takes: Takes): string {
  if (clip.kind === "image") return clip.name || "Still";
  return takes.get(clip.recording_id)?.title ?? "Missing take";
}
