// The edit document's shape: every field the editor keeps for a recording and sends to the host.
// Types only, so the modules the edit's logic uses can name them without importing that logic.

import type { Rect, TimeRange, ZoomSegment } from "../data/types";
import type { CameraEdits } from "./camera";
import type { SpeedRegion } from "./time_map";

export type TitlePosition = "top" | "center" | "bottom";
export type TitleSize = "small" | "medium" | "large";

export interface TitleOverlay {
  id: string;
  text: string;
  start: number;
  end: number;
  position: TitlePosition;
  size: TitleSize;
}

export type MarkKind = "blur" | "pixelate" | "redact" | "arrow" | "rect" | "highlight" | "text";

export interface VideoRegion {
  id: string;
  kind: MarkKind;
  start: number;
  end: number;
  rect: Rect;
  color: string | null;
  text: string | null;
}

export type Background =
  | { kind: "solid"; color: string }
  | { kind: "gradient"; from: string; to: string; angle: number }
  | { kind: "image"; path: string; fit: "fill" | "fit"; blur: number; color: string }
  | { kind: "transparent" };

export interface FrameStyle {
  background: Background;
  padding: number;
  radius: number;
  shadow: number;
  aspect: number | null;
  device: string | null;
}

export type CursorLook = "system" | "outline" | "dot";

export interface CursorStyle {
  draw: boolean;
  smoothing: number;
  size: number;
  hide_idle_seconds: number | null;
  motion_blur: boolean;
  look: CursorLook;
}

export interface AudioFades {
  fade_in: number;
  fade_out: number;
  cut_fade: number;
}

export interface MusicDuck {
  amount: number;
  threshold_db: number;
}

export interface MusicTrack {
  path: string;
  volume: number;
  offset: number;
  duck: MusicDuck | null;
  fade_in: number;
  fade_out: number;
  repeat: boolean;
  name: string;
  duration: number;
}

export interface CaptionStyle {
  size: "small" | "medium" | "large";
  position: "bottom" | "top";
  box: boolean;
  font: "system" | "rounded" | "serif" | "mono";
}

export interface CaptionSegment {
  id: string;
  start: number;
  end: number;
  text: string;
}

export interface CaptionTrack {
  language: string;
  segments: CaptionSegment[];
  style: CaptionStyle;
  burn_in: boolean;
}

export interface Edit {
  start: number;
  end: number;
  mute: boolean;
  splits: number[];
  cuts: TimeRange[];
  speed: number;
  volume: number;
  crop: Rect | null;
  titles: TitleOverlay[];
  frame: FrameStyle | null;
  zooms: ZoomSegment[];
  cursor: CursorStyle | null;
  speed_regions: SpeedRegion[];
  regions: VideoRegion[];
  camera: CameraEdits | null;
  fades: AudioFades;
  music: MusicTrack | null;
  captions: CaptionTrack | null;
}

export type ExportPreset =
  | "passthrough"
  | "small"
  | "1080p"
  | "high_quality"
  | "4k"
  | "audio_only"
  | "gif"
  | "prores4444";

export interface ExportChoice {
  preset: ExportPreset;
  container: "mp4" | "mov";
  target_size_mb: number | null;
}
