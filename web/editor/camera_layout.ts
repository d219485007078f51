// Where the screen and the camera stand in the output at a time: the camera as placed, the layouts
// that take over for a while (camera alone, side by side, screen alone) and the eased changes between
// them. All in output pixels.

import type { CameraEdits, CameraLayout } from "./camera";

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface LayoutState {
  screen: Box;
  camera: Box;
  radius: number;
  opacity: number;
  border: number;
  shadow: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function cameraRect(width: number, height: number, placement: CameraEdits["placement"], shape: string): Box {
  const shorter = Math.min(width, height);
  const size = Number.isFinite(placement.size) ? clamp(placement.size, 0.08, 0.6) : 0.08;
  const h = Math.min(height, Math.round(size * shorter));
  const w = shape === "rounded_rectangle" ? Math.min(width, Math.round((h * 4) / 3)) : Math.min(width, h);
  const px = Number.isFinite(placement.x) ? placement.x : 0.5;
  const py = Number.isFinite(placement.y) ? placement.y : 0.5;
  return {
    x: clamp(Math.round(px * width - w / 2), 0, width - w),
    y: clamp(Math.round(py * height - h / 2), 0, height - h),
    w,
    h,
  };
}

// The corners of a picture that fills a box under the frame's radius (a fraction of its shorter side).
const frameCorner = (box: Box, radius: number) => {
  const shorter = Math.min(box.w, box.h);
  return Math.min(shorter / 2, clamp(radius, 0, 0.25) * shorter);
};

function overlayCorner(camera: Box, shape: string) {
  const shorter = Math.min(camera.w, camera.h);
  if (shape === "circle") return shorter / 2;
  if (shape === "rounded_rectangle") return Math.round(0.16 * shorter);
  return 0;
}

export function layoutGeometry(
  kind: CameraLayout["kind"],
  side: CameraLayout["side"],
  width: number,
  height: number,
  screen: Box,
  frameRadius: number,
  camera: CameraEdits,
): LayoutState {
  if (kind === "camera_full") {
    return { screen, camera: screen, radius: frameCorner(screen, frameRadius), opacity: 1, border: 0, shadow: 0 };
  }
  if (kind === "side_by_side") {
    const cameraWidth = Math.round(screen.w / 3);
    const column = screen.w - cameraWidth;
    const aspect = screen.w / screen.h;
    let w = column;
    let h = Math.round(column / aspect);
    if (h > screen.h) {
      h = screen.h;
      w = Math.round(screen.h * aspect);
    }
    const columnX = side === "right" ? screen.x : screen.x + cameraWidth;
    const cameraBox = { x: side === "right" ? screen.x + column : screen.x, y: screen.y, w: cameraWidth, h: screen.h };
    return {
      screen: { x: columnX + (column - w) / 2, y: screen.y + (screen.h - h) / 2, w, h },
      camera: cameraBox,
      radius: frameCorner(cameraBox, frameRadius),
      opacity: 1,
      border: 0,
      shadow: 0,
    };
  }
  const box = cameraRect(width, height, camera.placement, camera.shape);
  return {
    screen,
    camera: box,
    radius: overlayCorner(box, camera.shape),
    opacity: kind === "screen_only" ? 0 : 1,
    border: camera.border ? Math.max(2, Math.round(0.018 * box.w)) : 0,
    shadow: camera.shadow,
  };
}

interface Stretch {
  start: number;
  end: number;
  kind: CameraLayout["kind"];
  side: CameraLayout["side"];
  cut_in?: boolean;
}

// The layouts with the overlay filling every gap, from the beginning of time to its end.
export function layoutStretches(layouts: readonly CameraLayout[]): Stretch[] {
  const sorted = layouts.filter((layout) => layout.end > layout.start).sort((a, b) => a.start - b.start);
  const stretches: Stretch[] = [];
  let previousEnd = -Infinity;
  for (const layout of sorted) {
    if (layout.start > previousEnd) stretches.push({ start: previousEnd, end: layout.start, kind: "overlay", side: "right" });
    stretches.push({ ...layout, start: Math.max(previousEnd, layout.start) });
    previousEnd = Math.max(previousEnd, layout.end);
  }
  stretches.push({ start: previousEnd, end: Infinity, kind: "overlay", side: "right" });
  return stretches;
}

const blendBox = (a: Box, b: Box, u: number): Box => ({
  x: a.x + (b.x - a.x) * u,
  y: a.y + (b.y - a.y) * u,
  w: a.w + (b.w - a.w) * u,
  h: a.h + (b.h - a.h) * u,
});
const mix = (a: number, b: number, u: number) => a + (b - a) * u;

export interface LayoutScene {
  width: number;
  height: number;
  screen: Box;
  frameRadius: number;
  camera: CameraEdits;
  trimStart: number;
}

export function layoutState(t: number, scene: LayoutScene, stretches = layoutStretches(scene.camera.layouts)): LayoutState {
  const { width, height, screen, frameRadius, camera } = scene;
  const geometry = (stretch: Stretch) => layoutGeometry(stretch.kind, stretch.side, width, height, screen, frameRadius, camera);
  let index = stretches.findIndex((stretch) => stretch.start <= t && t < stretch.end);
  if (index < 0) index = stretches.length - 1;
  const here = stretches[index]!;
  const target = geometry(here);
  if (index === 0 || here.cut_in || here.start <= scene.trimStart + 1e-6) return target;
  const length = Math.min(clamp(camera.transition, 0, 1), here.end - here.start);
  const elapsed = t - here.start;
  if (!(length > 0) || elapsed >= length) return target;
  const from = geometry(stretches[index - 1]!);
  const v = clamp(elapsed / length, 0, 1);
  const u = v * v * (3 - 2 * v);
  return {
    screen: blendBox(from.screen, target.screen, u),
    camera: blendBox(from.camera, target.camera, u),
    radius: mix(from.radius, target.radius, u),
    opacity: mix(from.opacity, target.opacity, u),
    border: mix(from.border, target.border, u),
    shadow: mix(from.shadow, target.shadow, u),
  };
}

const round4 = (value: number) => Math.round(value * 10000) / 10000;

// The camera's centre moved to (x, y), kept so the whole camera stays inside the output.
export function moveCamera(camera: CameraEdits, x: number, y: number, width: number, height: number): CameraEdits {
  const box = cameraRect(width, height, camera.placement, camera.shape);
  const halfW = box.w / 2 / width;
  const halfH = box.h / 2 / height;
  return {
    ...camera,
    placement: { ...camera.placement, x: round4(clamp(x, halfW, 1 - halfW)), y: round4(clamp(y, halfH, 1 - halfH)) },
  };
}

// The output the camera is placed in, and the recording's rect inside it, for an edit's crop and frame.
export function cameraScene(
  picture: { width: number; height: number },
  crop: { width: number; height: number } | null,
  frameLayout: { outputWidth: number; outputHeight: number; videoX: number; videoY: number; videoWidth: number; videoHeight: number } | null,
): { width: number; height: number; screen: Box } {
  if (frameLayout) {
    return {
      width: frameLayout.outputWidth,
      height: frameLayout.outputHeight,
      screen: { x: frameLayout.videoX, y: frameLayout.videoY, w: frameLayout.videoWidth, h: frameLayout.videoHeight },
    };
  }
  const even = (value: number) => Math.max(2, Math.floor(value / 2) * 2);
  const width = even(Math.max(2, picture.width) * (crop?.width ?? 1));
  const height = even(Math.max(2, picture.height) * (crop?.height ?? 1));
  return { width, height, screen: { x: 0, y: 0, w: width, h: height } };
}
