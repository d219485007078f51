// The edit of one recording as one plain value: its fields and defaults, the first edit when the editor
// opens, style presets, the drawn cursor, zoom strength, and the document the host renders from.

import type { Rect, Recording, ZoomSegment } from "../data/types";
import { cameraForExport, defaultCamera } from "./camera";
import { musicForExport } from "./music";
import type {
  Background,
  FrameStyle,
  CursorStyle,
  CaptionStyle,
  Edit,
  ExportPreset,
  ExportChoice,
} from "./edit_types";

// The document's types live apart so the sound and music helpers can name them; importers keep this path.
export type {
  TitlePosition,
  TitleSize,
  TitleOverlay,
  MarkKind,
  VideoRegion,
  Background,
  FrameStyle,
  CursorLook,
  CursorStyle,
  AudioFades,
  MusicDuck,
  MusicTrack,
  CaptionStyle,
  CaptionSegment,
  CaptionTrack,
  Edit,
  ExportPreset,
  ExportChoice,
} from "./edit_types";

export const defaultExportChoice: ExportChoice = { preset: "1080p", container: "mp4", target_size_mb: null };

export const defaultCaptionStyle: CaptionStyle = { size: "medium", position: "bottom", box: true, font: "system" };

export const limits = { titles: 20, zooms: 50, speedRegions: 50, marks: 50, layouts: 50, titleText: 120, caption: 300 };

export const backgroundSwatches = [
  { id: "cobalt", label: "Cobalt", background: { kind: "gradient", from: "#0070ab", to: "#003c5c", angle: 160 } },
  { id: "graphite", label: "Graphite", background: { kind: "solid", color: "#141417" } },
  { id: "paper", label: "Paper", background: { kind: "solid", color: "#f7f7f5" } },
  { id: "slate", label: "Slate", background: { kind: "gradient", from: "#2b2b31", to: "#141417", angle: 160 } },
] as const satisfies readonly { id: string; label: string; background: Background }[];

// The colour shown around an image background that is fitted rather than filled.
export const aroundImageColours = ["#000000", "#141417", "#f7f7f5", "#ffffff"] as const;

export const frameDevices = [
  { value: "none", label: "No device" },
  { value: "phone", label: "Phone" },
  { value: "tablet", label: "Tablet" },
];

export const overallSpeeds = [0.5, 1, 1.5, 2];
export const regionSpeeds = [0.25, 0.5, 0.75, 1.5, 2, 3, 4];
export const cropShapes = [
  { id: "16:9", ratio: 16 / 9 },
  { id: "4:3", ratio: 4 / 3 },
  { id: "1:1", ratio: 1 },
  { id: "9:16", ratio: 9 / 16 },
];

export function defaultFrame(device: string | null): FrameStyle {
  return { background: { ...backgroundSwatches[0].background }, padding: 0.06, radius: 0.02, shadow: 0.5, aspect: null, device };
}

export function defaultEdit(duration: number): Edit {
  return {
    start: 0,
    end: duration,
    mute: false,
    splits: [],
    cuts: [],
    speed: 1,
    volume: 1,
    crop: null,
    titles: [],
    frame: null,
    zooms: [],
    cursor: null,
    speed_regions: [],
    regions: [],
    camera: null,
    fades: { fade_in: 0, fade_out: 0, cut_fade: 0.02 },
    music: null,
    captions: null,
  };
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function normaliseStoredEdit(stored: unknown, duration: number): Edit {
  const base = defaultEdit(duration);
  if (!isObject(stored)) return base;
  const fades = isObject(stored.fades) ? { ...base.fades, ...stored.fades } : base.fades;
  const edit = { ...base, ...stored, fades } as Edit;
  edit.end = finite(stored.end) && stored.end > 0 ? Math.min(stored.end, duration) : duration;
  edit.start = finite(stored.start) ? clamp(stored.start, 0, Math.max(0, edit.end - 0.5)) : 0;
  return edit;
}

export const editsEqual = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

// Cursor

export const editorCursor: CursorStyle = {
  draw: true,
  smoothing: 0.6,
  size: 1,
  hide_idle_seconds: null,
  motion_blur: false,
  look: "system",
};

const clampOrLow = (value: unknown, low: number, high: number, fallback: number) =>
  value === undefined ? fallback : finite(value) ? clamp(value, low, high) : low;

export function normaliseCursor(cursor: unknown): CursorStyle | null {
  if (!isObject(cursor) || !cursor.draw) return null;
  const look = cursor.look === "outline" || cursor.look === "dot" ? cursor.look : "system";
  return {
    draw: true,
    smoothing: clampOrLow(cursor.smoothing, 0, 1, 0.6),
    size: clampOrLow(cursor.size, 0.5, 3, 1),
    hide_idle_seconds:
      cursor.hide_idle_seconds === null || cursor.hide_idle_seconds === undefined
        ? null
        : clampOrLow(cursor.hide_idle_seconds, 0.5, 10, 0.5),
    motion_blur: Boolean(cursor.motion_blur),
    look,
  };
}

export function cursorSummary(cursor: CursorStyle | null | undefined): string | null {
  if (!cursor?.draw) return null;
  const phrases: string[] = [];
  if (cursor.look === "dot") phrases.push("dot cursor");
  if (cursor.look === "outline") phrases.push("outline cursor");
  if (Math.abs(cursor.size - 1) > 1e-6) phrases.push(`${cursor.size.toFixed(1)}× cursor`);
  if (cursor.hide_idle_seconds !== null) phrases.push("cursor hides when idle");
  if (cursor.motion_blur) phrases.push("cursor motion blur");
  return phrases.length > 0 ? phrases.join(", ") : "drawn cursor";
}

// Zooms

export type ZoomIntensity = "subtle" | "moderate" | "intense";

export const zoomIntensities = [
  { id: "subtle", label: "Subtle", width: 0.6, lessMotion: true, hint: "Gentle, about 1.7×. Fewer, longer zooms (Less motion)." },
  { id: "moderate", label: "Moderate", width: 0.5, lessMotion: false, hint: "About 2×. How zooms have always been." },
  { id: "intense", label: "Intense", width: 0.4, lessMotion: false, hint: "Tight, about 2.5×. More zooms, held a little less long." },
] as const;

export const strengthFromWidth = (width: number) => clamp((0.7 - width) / 0.3, 0, 1);
export const strengthCap = (lessMotion: boolean) => (lessMotion ? 0.5 : 1);

export function setZoomWidth(zoom: ZoomSegment, width: number): ZoomSegment {
  const w = clamp(width, 0.2, 1);
  const cx = zoom.rect.x + zoom.rect.width / 2;
  const cy = zoom.rect.y + zoom.rect.height / 2;
  return { ...zoom, rect: { x: clamp(cx - w / 2, 0, 1 - w), y: clamp(cy - w / 2, 0, 1 - w), width: w, height: w } };
}

export function setZoomStrength(zoom: ZoomSegment, strength: number, lessMotion: boolean): ZoomSegment {
  return setZoomWidth(zoom, 0.7 - 0.3 * Math.min(strength, strengthCap(lessMotion)));
}

export function aimZoom(zoom: ZoomSegment, point: { x: number; y: number }): ZoomSegment {
  const w = zoom.rect.width;
  const h = zoom.rect.height;
  const px = finite(point.x) ? point.x : 0.5;
  const py = finite(point.y) ? point.y : 0.5;
  return { ...zoom, rect: { x: clamp(px - w / 2, 0, 1 - w), y: clamp(py - h / 2, 0, 1 - h), width: w, height: h } };
}

export function zoomIntoCrop(zoom: ZoomSegment, crop: Rect | null): ZoomSegment {
  if (!crop) return zoom;
  const cx = zoom.rect.x + zoom.rect.width / 2;
  const cy = zoom.rect.y + zoom.rect.height / 2;
  return aimZoom(zoom, { x: (cx - crop.x) / crop.width, y: (cy - crop.y) / crop.height });
}

const round1 = (value: number) => Math.round(value * 10) / 10;

export function newZoom(t: number, trimEnd: number, width = 0.5): ZoomSegment {
  const offset = (1 - width) / 2;
  return {
    start: round1(t),
    end: round1(Math.min(trimEnd, t + 3)),
    rect: { x: offset, y: offset, width, height: width },
    easing: "smooth",
  };
}

export function zoomsOverlap(zooms: readonly ZoomSegment[]): boolean {
  const sorted = [...zooms].sort((a, b) => a.start - b.start);
  return sorted.some((zoom, index) => index > 0 && zoom.start < sorted[index - 1]!.end - 1e-6);
}

export function intensityFromSettings(lessMotion: boolean, intensity: string | null | undefined): ZoomIntensity {
  if (lessMotion) return "subtle";
  return intensity === "intense" ? "intense" : "moderate";
}

export function currentIntensity(zooms: readonly ZoomSegment[]): ZoomIntensity | "custom" | null {
  if (zooms.length === 0) return null;
  const match = zoomIntensities.find((intensity) =>
    zooms.every((zoom) => zoom.easing === "smooth" && Math.abs(zoom.rect.width - intensity.width) <= 0.005),
  );
  return match?.id ?? "custom";
}

export function applyIntensity(zooms: readonly ZoomSegment[], intensity: ZoomIntensity): ZoomSegment[] {
  const width = zoomIntensities.find((entry) => entry.id === intensity)!.width;
  return zooms.map((zoom) => ({ ...setZoomWidth(zoom, width), easing: "smooth" }));
}

export function widenForLessMotion(zooms: readonly ZoomSegment[]): ZoomSegment[] {
  return zooms.map((zoom) => (zoom.rect.width < 0.55 ? setZoomWidth(zoom, 0.55) : zoom));
}

// Style presets

export interface StylePresetContent {
  name: string;
  frame: FrameStyle | null;
  cursor: CursorStyle | null;
  zoom: { less_motion: boolean };
  export: ExportChoice;
}

export function styleContentFromEdit(
  name: string,
  edit: Edit,
  choice: ExportChoice,
  lessMotion: boolean,
): StylePresetContent {
  const kind = choice.preset === "audio_only" || choice.preset === "passthrough" ? "1080p" : choice.preset;
  return {
    name: name.trim(),
    frame: edit.frame,
    cursor: edit.cursor?.draw ? edit.cursor : null,
    zoom: { less_motion: lessMotion },
    export:
      kind === "prores4444"
        ? { preset: "prores4444", container: "mov", target_size_mb: null }
        : { ...choice, preset: kind },
  };
}

interface PresetLike {
  id?: unknown;
  frame?: unknown;
  cursor?: unknown;
  zoom?: unknown;
  invalid?: unknown;
}

export function applyStylePreset(edit: Edit, preset: PresetLike, cursorDrawn: boolean): Edit {
  const frame = isObject(preset.frame) ? (structuredClone(preset.frame) as unknown as FrameStyle) : null;
  const cursor = cursorDrawn && isObject(preset.cursor) ? normaliseCursor(preset.cursor) : edit.cursor;
  const lessMotion = isObject(preset.zoom) && preset.zoom.less_motion === true;
  return { ...edit, frame, cursor, zooms: lessMotion ? widenForLessMotion(edit.zooms) : edit.zooms };
}

export function matchStylePreset(edit: Edit, presets: readonly PresetLike[], cursorDrawn: boolean): string | null {
  const frameText = JSON.stringify(edit.frame ?? null);
  const found = presets.find((preset) => {
    if (JSON.stringify(preset.frame ?? null) !== frameText) return false;
    if (cursorDrawn && isObject(preset.cursor)) return editsEqual(normaliseCursor(preset.cursor), edit.cursor);
    return true;
  });
  return typeof found?.id === "string" ? found.id : null;
}

// The first edit

export interface InitialEditInput {
  duration: number;
  settled: boolean;
  defaultPreset: (PresetLike & { export?: unknown }) | null;
  recording: Pick<Recording, "cursor_drawn" | "camera_track" | "width" | "height">;
  container: string | null | undefined;
  storedEdit?: unknown;
}

export function initialEdit(input: InitialEditInput): { edit: Edit; choice: ExportChoice } | null {
  if (!(input.duration > 0) || !input.settled) return null;
  let edit = defaultEdit(input.duration);
  let choice: ExportChoice = {
    ...defaultExportChoice,
    container: input.container === "mov" ? "mov" : "mp4",
  };
  if (input.defaultPreset) {
    edit = applyStylePreset(edit, input.defaultPreset, input.recording.cursor_drawn);
    if (isObject(input.defaultPreset.export)) choice = { ...defaultExportChoice, ...input.defaultPreset.export } as ExportChoice;
  }
  if (input.recording.camera_track) {
    edit = { ...edit, camera: defaultCamera(input.recording.camera_track, input.recording.width, input.recording.height) };
  }
  if (input.storedEdit !== undefined && input.storedEdit !== null) {
    edit = normaliseStoredEdit(input.storedEdit, input.duration);
  }
  return { edit, choice };
}

export function dropCaptionsIfOff(edit: Edit, captionsOn: boolean): Edit {
  return captionsOn || edit.captions === null ? edit : { ...edit, captions: null };
}

// The document the host renders an export or a frame from

export function toVideoEdits(
  edit: Edit,
  preset: ExportPreset,
  recording: Pick<Recording, "camera_track" | "width" | "height" | "zoomed">,
  subtitleFilesAsked: boolean,
): Record<string, unknown> {
  const audioOnly = preset === "audio_only";
  const gif = preset === "gif";
  const cutFade = preset === "passthrough" ? 0 : edit.fades.cut_fade;
  const sendFades =
    edit.fades.fade_in > 1e-6 || edit.fades.fade_out > 1e-6 || (edit.cuts.length > 0 && cutFade > 1e-6);
  const music = edit.music;
  const segments = (edit.captions?.segments ?? [])
    .filter((segment) => segment.text.trim() !== "")
    .map((segment) => ({ start: segment.start, end: segment.end, text: segment.text.trim() }));
  const wantsCaptions = edit.captions !== null && segments.length > 0 && (edit.captions.burn_in || (subtitleFilesAsked && !gif));
  return {
    cuts: edit.cuts,
    speed: edit.speed,
    volume: edit.volume,
    crop: audioOnly ? null : edit.crop,
    titles: audioOnly ? [] : edit.titles.map(({ id: _id, ...title }) => title),
    frame: audioOnly ? null : edit.frame,
    zooms: audioOnly ? [] : edit.zooms,
    cursor: audioOnly ? null : edit.cursor,
    speed_regions: edit.speed_regions,
    regions: audioOnly
      ? []
      : edit.regions.map((mark) => ({
          kind: mark.kind,
          start: mark.start,
          end: mark.end,
          rect: mark.rect,
          color: mark.kind === "blur" || mark.kind === "pixelate" ? null : mark.color,
          text: mark.kind === "text" ? mark.text : null,
        })),
    camera: audioOnly ? null : cameraForExport(edit, recording),
    fades: gif || !sendFades ? null : { ...edit.fades, cut_fade: cutFade },
    music: gif ? null : musicForExport(music),
    captions: wantsCaptions
      ? { segments, style: edit.captions!.style, burn_in: audioOnly ? false : edit.captions!.burn_in }
      : null,
  };
}
