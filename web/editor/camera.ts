// The camera of a recording made with its own camera track: its defaults as recorded, and whether an
// export has to compose it or can use the recording as it is.

import type { JsonObject, Recording } from "../data/types";

export interface CameraLayout {
  start: number;
  end: number;
  kind: "overlay" | "camera_full" | "side_by_side" | "screen_only";
  side: "left" | "right";
  cut_in?: boolean;
}

export interface CameraEdits {
  placement: { x: number; y: number; size: number };
  shape: string;
  border: boolean;
  shadow: number;
  mirror: boolean;
  layouts: CameraLayout[];
  transition: number;
  background_blur?: { strength: number; quality: string };
}

const sizeFactors: Record<string, number> = { small: 0.2, large: 0.36 };

function hiddenLayouts(hidden: unknown): CameraLayout[] {
  const ranges = (Array.isArray(hidden) ? hidden : [])
    .filter((range) => Number.isFinite(range?.start) && Number.isFinite(range?.end))
    .map((range) => ({ start: Math.max(0, range.start as number), end: Math.max(range.end as number, Math.max(0, range.start as number)) }))
    .sort((a, b) => a.start - b.start);
  const merged: { start: number; end: number }[] = [];
  for (const range of ranges) {
    const last = merged[merged.length - 1];
    if (last && range.start < last.end + 0.5) last.end = Math.max(last.end, range.end);
    else merged.push({ ...range });
  }
  for (const range of merged) range.end = Math.max(range.end, range.start + 0.05);
  while (merged.length > 50) {
    let smallest = 0;
    for (let index = 1; index < merged.length - 1; index += 1) {
      const gap = merged[index + 1]!.start - merged[index]!.end;
      if (gap < merged[smallest + 1]!.start - merged[smallest]!.end) smallest = index;
    }
    merged[smallest]!.end = Math.max(merged[smallest]!.end, merged[smallest + 1]!.end);
    merged.splice(smallest + 1, 1);
  }
  return merged.map((range) => ({ ...range, kind: "screen_only", side: "right", cut_in: true }));
}

export function defaultCamera(track: JsonObject, recordingWidth: number, recordingHeight: number): CameraEdits {
  const width = Math.max(2, recordingWidth || 0);
  const height = Math.max(2, recordingHeight || 0);
  const shorter = Math.min(width, height);
  const factor = sizeFactors[String(track.size)] ?? 0.28;
  const shape = typeof track.shape === "string" ? track.shape : "circle";
  const h = Math.round(shorter * factor);
  const w = shape === "rounded_rectangle" ? Math.round((h * 4) / 3) : h;
  const margin = Math.round(0.035 * shorter);
  const position = String(track.position ?? "bottom_right");
  const left = position.endsWith("left") ? margin : width - margin - w;
  const top = position.startsWith("top") ? margin : height - margin - h;
  return {
    placement: { x: (left + w / 2) / width, y: (top + h / 2) / height, size: factor },
    shape,
    border: true,
    shadow: 0,
    mirror: Boolean(track.mirror),
    layouts: hiddenLayouts(track.hidden),
    transition: 0.3,
  };
}

interface PictureEdits {
  camera: CameraEdits | null;
  crop: unknown;
  frame: unknown;
  zooms: readonly unknown[];
  regions: readonly unknown[];
  cursor: { draw: boolean } | null;
}

export function cameraForExport(
  edit: PictureEdits,
  recording: Pick<Recording, "camera_track" | "width" | "height" | "zoomed">,
): CameraEdits | null {
  if (!recording.camera_track || !edit.camera) return null;
  const sent = { ...edit.camera };
  if (!sent.background_blur) delete sent.background_blur;
  const asRecorded = defaultCamera(recording.camera_track, recording.width, recording.height);
  const pictureUntouched =
    !edit.crop && !edit.frame && edit.zooms.length === 0 && edit.regions.length === 0 && !edit.cursor?.draw;
  if (JSON.stringify(sent) === JSON.stringify(asRecorded) && pictureUntouched && !recording.zoomed) return null;
  return sent;
}

const round3 = (value: number) => Math.round(value * 1000) / 1000;
const round4 = (value: number) => Math.round(value * 10000) / 10000;

export function resizeCamera(camera: CameraEdits, size: number): CameraEdits {
  if (!Number.isFinite(size)) return camera;
  return { ...camera, placement: { ...camera.placement, size: round4(Math.min(0.6, Math.max(0.08, size))) } };
}

export function layoutAt(layouts: readonly CameraLayout[], t: number): CameraLayout | null {
  return layouts.find((layout) => layout.start <= t && t < layout.end) ?? null;
}

export function addLayout(
  layouts: readonly CameraLayout[],
  t: number,
  kind: CameraLayout["kind"],
  trimStart: number,
  trimEnd: number,
): CameraLayout[] | null {
  if (layouts.length >= 50 || layoutAt(layouts, t)) return null;
  const start = Math.max(trimStart, t);
  const next = layouts.filter((layout) => layout.start > start).reduce((earliest, layout) => Math.min(earliest, layout.start), Infinity);
  const end = Math.min(trimEnd, next, start + 3);
  if (end - start < 0.5) return null;
  return [...layouts, { start, end: round3(end), kind, side: "right" as const }].sort((a, b) => a.start - b.start);
}

export function setLayoutTimes(
  layouts: readonly CameraLayout[],
  index: number,
  start: number,
  end: number,
  trimStart: number,
  trimEnd: number,
): CameraLayout[] {
  const sorted = [...layouts].sort((a, b) => a.start - b.start);
  const low = Math.max(trimStart, index > 0 ? sorted[index - 1]!.end : -Infinity);
  const high = Math.min(trimEnd, index < sorted.length - 1 ? sorted[index + 1]!.start : Infinity);
  let from = Math.max(low, Math.min(start, high - 0.5));
  let to = Math.min(high, Math.max(end, from + 0.5));
  if (to - from < 0.5) {
    from = low;
    to = Math.min(high, low + 0.5);
  }
  sorted[index] = { ...sorted[index]!, start: round3(from), end: round3(to) };
  return sorted;
}
