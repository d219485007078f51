// The preview's geometry: the styled frame around the picture, the crop inside it, and the zoom at a time.

import type { Rect, ZoomSegment } from "../data/types";
import type { Background, Edit, FrameStyle } from "./edit";

export interface FrameLayout {
  outputWidth: number;
  outputHeight: number;
  videoX: number;
  videoY: number;
  videoWidth: number;
  videoHeight: number;
  bezel: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const even = (value: number) => Math.max(2, Math.floor(value / 2) * 2);

export function frameLayout(width: number, height: number, frame: FrameStyle): FrameLayout {
  const o = Math.max(2, width);
  const s = Math.max(2, height);
  const m = Math.min(o, s);
  const p = Math.round(clamp(frame.padding, 0, 0.25) * m);
  const d = frame.device === "phone" ? Math.round(0.045 * m) : frame.device === "tablet" ? Math.round(0.05 * m) : 0;
  let boxWidth = o + 2 * p + 2 * d;
  let boxHeight = s + 2 * p + 2 * d;
  const aspect = frame.aspect ?? 0;
  if (aspect > 0) {
    if (aspect >= boxWidth / boxHeight) boxWidth = boxHeight * aspect;
    else boxHeight = boxWidth / aspect;
  }
  const k = Math.min(1, 4096 / Math.max(boxWidth, boxHeight));
  const outputWidth = even(boxWidth * k);
  const outputHeight = even(boxHeight * k);
  const videoWidth = Math.min(outputWidth, even(o * k));
  const videoHeight = Math.min(outputHeight, even(s * k));
  return {
    outputWidth,
    outputHeight,
    videoX: Math.round((outputWidth - videoWidth) / 2),
    videoY: Math.round((outputHeight - videoHeight) / 2),
    videoWidth,
    videoHeight,
    bezel: Math.round(d * k),
  };
}

export const plainFrame: FrameStyle = {
  background: { kind: "solid", color: "#000000" },
  padding: 0,
  radius: 0,
  shadow: 0,
  aspect: null,
  device: null,
};

// CSS values that carry user or host text are quoted and escaped, so a path cannot end the value.
export function cssUrl(url: string): string {
  return `url("${url.replace(/[\\"\n\r]/g, (character) => `\\${character.charCodeAt(0).toString(16)} `)}")`;
}

const colourPattern = /^#[0-9a-fA-F]{6}$/;
const safeColour = (value: string, fallback = "#000000") => (colourPattern.test(value) ? value : fallback);

export function backgroundCss(background: Background): string {
  switch (background.kind) {
    case "solid":
      return safeColour(background.color);
    case "gradient":
      return `linear-gradient(${Number(background.angle) || 0}deg, ${safeColour(background.from)}, ${safeColour(background.to)})`;
    case "image":
      return safeColour(background.color);
    case "transparent":
      return "repeating-conic-gradient(#c8c8cc 0% 25%, #f2f2f4 0% 50%) 50% / 16px 16px";
  }
}

export interface StageStyle {
  aspect: number;
  layout: FrameLayout;
  radius: number;
  shadowCss: string | null;
}

export function stageStyle(picture: { width: number; height: number }, crop: Rect | null, frame: FrameStyle): StageStyle {
  const width = Math.max(2, picture.width) * (crop?.width ?? 1);
  const height = Math.max(2, picture.height) * (crop?.height ?? 1);
  const layout = frameLayout(Math.round(width), Math.round(height), frame);
  const shorter = Math.min(layout.videoWidth, layout.videoHeight);
  const radius =
    frame.device === "phone"
      ? Math.round(0.09 * shorter)
      : frame.device === "tablet"
        ? Math.round(0.035 * shorter)
        : Math.min(shorter / 2, clamp(frame.radius, 0, 0.25) * shorter);
  const shadow = clamp(frame.shadow, 0, 1);
  const body = shorter + 2 * layout.bezel;
  const blur = 0.05 * body * shadow;
  const offset = 0.03 * body * shadow;
  const shadowCss =
    shadow > 0
      ? `0 ${((offset / layout.outputHeight) * 100).toFixed(3)}cqh ${((blur / layout.outputHeight) * 100).toFixed(3)}cqh rgb(0 0 0 / ${0.55 * shadow})`
      : null;
  return { aspect: layout.outputWidth / layout.outputHeight, layout, radius, shadowCss };
}

// Whether the preview needs a stage at all.
export function stageFrame(edit: Edit, keystrokesShown: boolean): FrameStyle | null {
  if (edit.frame) return edit.frame;
  const needs =
    edit.zooms.length > 0 || edit.regions.length > 0 || edit.camera !== null || edit.captions !== null || keystrokesShown;
  return needs ? plainFrame : null;
}

export function zoomProgress(zoom: ZoomSegment, t: number): number {
  const ramp = Math.min(0.5, (zoom.end - zoom.start) / 3);
  let u = 1;
  if (t - zoom.start < ramp) u = (t - zoom.start) / ramp;
  else if (zoom.end - t < ramp) u = (zoom.end - t) / ramp;
  u = clamp(u, 0, 1);
  return zoom.easing === "smooth" ? u * u * (3 - 2 * u) : u;
}

// The part of the picture a zoom shows at a time, or null when none is in effect.
export function zoomRectAt(zooms: readonly ZoomSegment[], t: number): Rect | null {
  const zoom = zooms.find((candidate) => candidate.start <= t && t < candidate.end);
  if (!zoom) return null;
  const progress = zoomProgress(zoom, t);
  if (progress <= 1e-4) return null;
  const towards = (from: number, to: number) => from + (to - from) * progress;
  return {
    x: towards(0, zoom.rect.x),
    y: towards(0, zoom.rect.y),
    width: towards(1, zoom.rect.width),
    height: towards(1, zoom.rect.height),
  };
}

// The largest box of the given aspect that fits the area, centred.
export function fitBox(areaWidth: number, areaHeight: number, aspect: number) {
  if (!(areaWidth > 0) || !(areaHeight > 0)) return { left: 0, top: 0, width: 0, height: 0 };
  const wide = areaWidth / areaHeight > aspect;
  const width = wide ? areaHeight * aspect : areaWidth;
  const height = wide ? areaHeight : areaWidth / aspect;
  return { left: (areaWidth - width) / 2, top: (areaHeight - height) / 2, width, height };
}
