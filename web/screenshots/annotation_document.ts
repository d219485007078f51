// A screenshot's annotations: the shapes drawn over it, its crop and backdrop, read back from what the
// host stores, with the geometry the editor needs and the sizes of what gets exported.

import { backgroundSwatches } from "../editor/edit";

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

interface ShapeBase {
  id: string;
  color: string;
  strokeWidth: number;
}

export type AnnotationShape =
  | (ShapeBase & { type: "pen" | "highlight"; points: Point[] })
  | (ShapeBase & { type: "arrow" | "line"; from: Point; to: Point })
  | (ShapeBase & { type: "rect" | "ellipse" | "blur" | "pixelate"; box: Box })
  | (ShapeBase & { type: "text"; at: Point; text: string; fontSize: number })
  | (ShapeBase & { type: "number"; at: Point; value: number; radius: number });

export type ShapeType = AnnotationShape["type"];

export type BackdropBackground = { kind: "solid"; color: string } | { kind: "gradient"; from: string; to: string; angle: number };

export interface ScreenshotBackdrop {
  background: BackdropBackground;
  padding: number;
  radius: number;
  shadow: number;
}

export interface AnnotationDocument {
  version: 1;
  shapes: AnnotationShape[];
  crop: Box | null;
  backdrop?: ScreenshotBackdrop | null;
}

export const emptyAnnotationDocument: AnnotationDocument = { version: 1, shapes: [], crop: null };

export const backdropPresets: { value: string; label: string; background: BackdropBackground }[] = [
  ...backgroundSwatches.map((swatch) => ({ value: swatch.id, label: swatch.label, background: swatch.background as BackdropBackground })),
  { value: "dusk", label: "Dusk", background: { kind: "gradient", from: "#7b61ff", to: "#ff6ec7", angle: 135 } },
  { value: "mint", label: "Mint", background: { kind: "gradient", from: "#2bd9a8", to: "#0a84ff", angle: 135 } },
];

export const defaultBackdrop: ScreenshotBackdrop = {
  background: backdropPresets[0]!.background,
  padding: 0.08,
  radius: 0.02,
  shadow: 0.5,
};

export const annotationPalette = [
  { color: "#FF3B30", name: "Red" },
  { color: "#FF9F0A", name: "Orange" },
  { color: "#FFD60A", name: "Yellow" },
  { color: "#30D158", name: "Green" },
  { color: "#0A84FF", name: "Blue" },
  { color: "#5E5CE6", name: "Indigo" },
  { color: "#FFFFFF", name: "White" },
  { color: "#1C1C1E", name: "Black" },
];

export function backdropPresetValue(background: BackdropBackground): string {
  const text = JSON.stringify(background);
  return backdropPresets.find((preset) => JSON.stringify(preset.background) === text)?.value ?? "custom";
}

const colourPattern = /^#[0-9a-fA-F]{6}$/;
const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const finite = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const clampOrLow = (value: unknown, low: number, high: number) => {
  const number = Number(value);
  return Number.isFinite(number) ? Math.min(high, Math.max(low, number)) : low;
};

export function parseBackdrop(value: unknown): ScreenshotBackdrop | undefined {
  if (!isObject(value) || !isObject(value.background)) return undefined;
  const background = value.background;
  let parsed: BackdropBackground;
  if (background.kind === "solid" && typeof background.color === "string" && colourPattern.test(background.color)) {
    parsed = { kind: "solid", color: background.color };
  } else if (
    background.kind === "gradient" &&
    typeof background.from === "string" &&
    typeof background.to === "string" &&
    colourPattern.test(background.from) &&
    colourPattern.test(background.to)
  ) {
    parsed = { kind: "gradient", from: background.from, to: background.to, angle: finite(background.angle) ? background.angle : 160 };
  } else {
    return undefined;
  }
  return {
    background: parsed,
    padding: clampOrLow(value.padding, 0, 0.25),
    radius: clampOrLow(value.radius, 0, 0.25),
    shadow: clampOrLow(value.shadow, 0, 1),
  };
}

const isPoint = (value: unknown): value is Point => isObject(value) && finite(value.x) && finite(value.y);
const isBox = (value: unknown): value is Box =>
  isObject(value) && finite(value.x) && finite(value.y) && finite(value.width) && finite(value.height) && value.width >= 0 && value.height >= 0;

// A stored shape is drawn only when every field its type needs is there and of the right kind; the
// document is the host's opaque text, so anything else is dropped rather than drawn.
export function isValidShape(value: unknown): value is AnnotationShape {
  if (!isObject(value)) return false;
  if (typeof value.id !== "string" || typeof value.color !== "string" || !colourPattern.test(value.color)) return false;
  if (!finite(value.strokeWidth) || value.strokeWidth <= 0) return false;
  switch (value.type) {
    case "pen":
    case "highlight":
      return Array.isArray(value.points) && value.points.length > 0 && value.points.every(isPoint);
    case "arrow":
    case "line":
      return isPoint(value.from) && isPoint(value.to);
    case "rect":
    case "ellipse":
    case "blur":
    case "pixelate":
      return isBox(value.box);
    case "text":
      return isPoint(value.at) && typeof value.text === "string" && value.text.trim() !== "" && finite(value.fontSize) && value.fontSize > 0;
    case "number":
      return isPoint(value.at) && Number.isInteger(value.value) && (value.value as number) >= 1 && finite(value.radius) && value.radius > 0;
    default:
      return false;
  }
}

export function parseAnnotationDocument(text: string | null | undefined): AnnotationDocument {
  if (!text) return emptyAnnotationDocument;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return emptyAnnotationDocument;
  }
  if (!isObject(value) || value.version !== 1 || !Array.isArray(value.shapes)) return emptyAnnotationDocument;
  const document: AnnotationDocument = {
    version: 1,
    shapes: value.shapes.filter(isValidShape),
    crop: isBox(value.crop) ? value.crop : null,
  };
  const backdrop = parseBackdrop(value.backdrop);
  if (backdrop) document.backdrop = backdrop;
  return document;
}

// Geometry

export const normaliseRect = (a: Point, b: Point): Box => ({
  x: Math.min(a.x, b.x),
  y: Math.min(a.y, b.y),
  width: Math.abs(b.x - a.x),
  height: Math.abs(b.y - a.y),
});

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function clampRectToImage(rect: Box, width: number, height: number): Box {
  const left = clamp(rect.x, 0, width);
  const top = clamp(rect.y, 0, height);
  const right = clamp(rect.x + rect.width, 0, width);
  const bottom = clamp(rect.y + rect.height, 0, height);
  return { x: left, y: top, width: right - left, height: bottom - top };
}

const grow = (box: Box, by: number): Box => ({ x: box.x - by, y: box.y - by, width: box.width + 2 * by, height: box.height + 2 * by });

export function shapeBounds(shape: AnnotationShape): Box {
  switch (shape.type) {
    case "pen":
    case "highlight": {
      const xs = shape.points.map((point) => point.x);
      const ys = shape.points.map((point) => point.y);
      const left = Math.min(...xs);
      const top = Math.min(...ys);
      return grow({ x: left, y: top, width: Math.max(...xs) - left, height: Math.max(...ys) - top }, shape.strokeWidth);
    }
    case "arrow":
    case "line":
      return grow(normaliseRect(shape.from, shape.to), shape.strokeWidth + 4);
    case "text": {
      const estimated = Math.max(24, shape.text.length * shape.fontSize * 0.58);
      return { x: shape.at.x - 4, y: shape.at.y - shape.fontSize, width: estimated + 8, height: 1.35 * shape.fontSize };
    }
    case "number":
      return { x: shape.at.x - shape.radius, y: shape.at.y - shape.radius, width: 2 * shape.radius, height: 2 * shape.radius };
    default:
      return shape.box;
  }
}

export const rectContains = (rect: Box, point: Point) =>
  point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y && point.y <= rect.y + rect.height;

export function hitTestShapes(shapes: readonly AnnotationShape[], point: Point): AnnotationShape | undefined {
  for (let index = shapes.length - 1; index >= 0; index -= 1) {
    if (rectContains(shapeBounds(shapes[index]!), point)) return shapes[index];
  }
  return undefined;
}

export function translateShape(shape: AnnotationShape, dx: number, dy: number): AnnotationShape {
  const move = (point: Point) => ({ x: point.x + dx, y: point.y + dy });
  switch (shape.type) {
    case "pen":
    case "highlight":
      return { ...shape, points: shape.points.map(move) };
    case "arrow":
    case "line":
      return { ...shape, from: move(shape.from), to: move(shape.to) };
    case "text":
    case "number":
      return { ...shape, at: move(shape.at) };
    default:
      return { ...shape, box: { ...shape.box, x: shape.box.x + dx, y: shape.box.y + dy } };
  }
}

export function nextStepNumber(shapes: readonly AnnotationShape[]): number {
  return shapes.reduce((highest, shape) => (shape.type === "number" ? Math.max(highest, shape.value) : highest), 0) + 1;
}

// Sizes

export interface Size {
  width: number;
  height: number;
}

// The crop that counts for an export: more than a pixel each way, else none.
export const effectiveCrop = (document: AnnotationDocument): Box | null =>
  document.crop && document.crop.width > 1 && document.crop.height > 1 ? document.crop : null;

export function exportSize(image: Size, document: AnnotationDocument, scale: number): Size {
  const area = effectiveCrop(document) ?? { x: 0, y: 0, width: image.width, height: image.height };
  return { width: Math.max(1, Math.round(area.width * scale)), height: Math.max(1, Math.round(area.height * scale)) };
}

export interface BackdropLayout {
  outputWidth: number;
  outputHeight: number;
  imageX: number;
  imageY: number;
  imageWidth: number;
  imageHeight: number;
  radius: number;
  shadowBlur: number;
  shadowOffsetY: number;
  shadowOpacity: number;
}

export function backdropLayout(width: number, height: number, backdrop: Pick<ScreenshotBackdrop, "padding" | "radius" | "shadow">): BackdropLayout {
  const w = Math.max(1, Math.round(width));
  const h = Math.max(1, Math.round(height));
  const m = Math.min(w, h);
  const p = Math.round(clamp(backdrop.padding, 0, 0.25) * m);
  const s = clamp(backdrop.shadow, 0, 1);
  return {
    outputWidth: w + 2 * p,
    outputHeight: h + 2 * p,
    imageX: p,
    imageY: p,
    imageWidth: w,
    imageHeight: h,
    radius: Math.min(m / 2, clamp(backdrop.radius, 0, 0.25) * m),
    shadowBlur: 0.05 * m * s,
    shadowOffsetY: 0.03 * m * s,
    shadowOpacity: 0.55 * s,
  };
}

export function exportedSize(image: Size, document: AnnotationDocument, scale: number): Size {
  const size = exportSize(image, document, scale);
  if (!document.backdrop) return size;
  const layout = backdropLayout(size.width, size.height, document.backdrop);
  return { width: layout.outputWidth, height: layout.outputHeight };
}

export function gradientLine(width: number, height: number, angle: number) {
  const a = (angle * Math.PI) / 180;
  const dx = Math.sin(a);
  const dy = -Math.cos(a);
  const r = (Math.abs(width * Math.sin(a)) + Math.abs(height * Math.cos(a))) / 2;
  const cx = width / 2;
  const cy = height / 2;
  return { x0: cx - r * dx, y0: cy - r * dy, x1: cx + r * dx, y1: cy + r * dy };
}

export function newShapeId(): string {
  return typeof crypto !== "undefined" && typeof crypto.randomUUID === "function"
    ? crypto.randomUUID()
    : `s-${Date.now()}-${Math.random()}`;
}
