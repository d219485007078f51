// A project's document: its clips (takes of library recordings and stills) and its music, and the
// operations the screens make on it. Every operation returns a new document.

import type { JsonObject } from "../data/types";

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
  name?: string;
  duration: number;
  width?: number;
  height?: number;
}

export type ProjectClip = RecordingClip | ImageClip;

export interface ProjectDocument {
  version: number;
  clips: ProjectClip[];
  music: JsonObject | null;
}

export const maxClips = 50;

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

export function updateClip(document: ProjectDocument, clipId: string, edit: JsonObject): ProjectDocument {
  return {
    ...document,
    clips: document.clips.map((clip) => (clip.id === clipId && clip.kind === "recording" ? { ...clip, edit } : clip)),
  };
}

export function newRecordingProject(recordingId: string, edit: JsonObject | null, clipId: string): ProjectDocument {
  return { version: 1, clips: [{ kind: "recording", id: clipId, recording_id: recordingId, edit }], music: null };
}
