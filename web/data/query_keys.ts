// Cache keys. Screens invalidate by prefix, so every key of a kind sits under its root.

import type { RecordingQuery } from "./types";

export const queryKeys = {
  appStatus: ["app-status"] as const,
  permissions: ["permissions"] as const,
  storage: ["storage"] as const,
  settings: ["settings"] as const,
  displays: ["displays"] as const,
  windows: ["windows"] as const,
  cameras: ["cameras"] as const,
  microphones: ["microphones"] as const,
  appIcon: (bundleId: string) => ["app-icon", bundleId] as const,
  displayThumb: (displayId: number, width: number) => ["thumb", "display", displayId, width] as const,
  windowThumb: (windowId: number, width: number) => ["thumb", "window", windowId, width] as const,
  recordingsRoot: ["recordings"] as const,
  recordings: (query: RecordingQuery) => ["recordings", "list", query.section, query.search ?? ""] as const,
  recording: (id: string) => ["recordings", "item", id] as const,
  levels: (id: string) => ["recordings", "levels", id] as const,
  screenshotsRoot: ["screenshots"] as const,
  screenshots: (search: string | null | undefined) => ["screenshots", "list", search ?? ""] as const,
  recoverable: ["recoverable"] as const,
  search: (text: string) => ["search", text] as const,
  stylePresets: ["style-presets"] as const,
  projectsRoot: ["projects"] as const,
  project: (id: string) => ["projects", "item", id] as const,
  keystrokes: (recordingId: string) => ["keystrokes", recordingId] as const,
  transcript: (recordingId: string) => ["transcript", recordingId] as const,
  chosenPicture: (path: string, maxSide: number | null) => ["chosen-picture", path, maxSide] as const,
};

// The search text a list query sends: trimmed, and null when nothing is left.
export function normalizeSearch(search: string | null | undefined): string | null {
  const trimmed = search?.trim() ?? "";
  return trimmed === "" ? null : trimmed;
}
