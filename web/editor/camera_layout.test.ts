import { describe, expect, it } from "vitest";

import { defaultCamera, type CameraEdits, type CameraLayout } from "./camera";
import { cameraRect, cameraScene, layoutGeometry, layoutState, moveCamera } from "./camera_layout";

const track = { screen_path: "s", camera_path: "c", width: 640, height: 480, mirror: false, position: "bottom_right", shape: "square", size: "medium", hidden: [] };
const camera: CameraEdits = { ...defaultCamera(track, 1920, 1080), layouts: [] };
const screen = { x: 0, y: 0, w: 1920, h: 1080 };

describe("where the camera stands", () => {
  it("puts the default medium square where it was recorded", () => {
    expect(cameraRect(1920, 1080, camera.placement, "square")).toEqual({ x: 1580, y: 740, w: 302, h: 302 });
  });

  it.each([
    { name: "a rounded rectangle is 4:3", placement: { x: 0.5, y: 0.5, size: 0.3 }, shape: "rounded_rectangle", rect: { x: 744, y: 378, w: 432, h: 324 } },
    { name: "a size below the least", placement: { x: 0.5, y: 0.5, size: 0.01 }, shape: "circle", rect: { x: 917, y: 497, w: 86, h: 86 } },
    { name: "a size that is not a number", placement: { x: 0.5, y: 0.5, size: Number.NaN }, shape: "circle", rect: { x: 917, y: 497, w: 86, h: 86 } },
    { name: "a centre off the edge", placement: { x: 1.2, y: -1, size: 0.28 }, shape: "square", rect: { x: 1618, y: 0, w: 302, h: 302 } },
  ])("$name", ({ placement, shape, rect }) => {
    expect(cameraRect(1920, 1080, placement, shape)).toEqual(rect);
  });

  it("keeps a moved camera wholly inside the output", () => {
    const moved = moveCamera(camera, 0.99, 0.01, 1920, 1080);
    const rect = cameraRect(1920, 1080, moved.placement, camera.shape);
    expect(rect.x + rect.w).toBeLessThanOrEqual(1920);
    expect(rect.y).toBeGreaterThanOrEqual(0);
    expect(moved.placement.x).toBeCloseTo(1 - 151 / 1920, 3);
    expect(moved.placement.y).toBeCloseTo(151 / 1080, 3);
  });
});

describe("layouts", () => {
  it("splits side by side into a third for the camera and the screen centred in the rest", () => {
    const right = layoutGeometry("side_by_side", "right", 1920, 1080, screen, 0, camera);
    expect(right.camera).toEqual({ x: 1280, y: 0, w: 640, h: 1080 });
    expect(right.screen).toEqual({ x: 0, y: 180, w: 1280, h: 720 });
    const left = layoutGeometry("side_by_side", "left", 1920, 1080, screen, 0, camera);
    expect(left.camera.x).toBe(0);
    expect(left.screen.x).toBe(640);
  });

  it.each([
    { kind: "overlay", opacity: 1, border: 5, radius: 0 },
    { kind: "screen_only", opacity: 0, border: 5, radius: 0 },
    { kind: "camera_full", opacity: 1, border: 0, radius: 108 },
  ] as const)("$kind: opacity $opacity, border $border, corners $radius", ({ kind, opacity, border, radius }) => {
    const state = layoutGeometry(kind, "right", 1920, 1080, screen, 0.1, camera);
    expect([state.opacity, state.border, state.radius]).toEqual([opacity, border, radius]);
  });

  const scene = (layouts: CameraLayout[], transition = 0.3, trimStart = 0) => ({
    width: 1920,
    height: 1080,
    screen,
    frameRadius: 0,
    camera: { ...camera, layouts, transition },
    trimStart,
  });
  const full = (start: number, end: number, extra: Partial<CameraLayout> = {}): CameraLayout => ({ start, end, kind: "camera_full", side: "right", ...extra });

  it.each([
    { name: "before any layout the camera is the overlay", layouts: [full(2, 4)], t: 1, width: 302 },
    { name: "halfway through the ease (smoothstep of a half)", layouts: [full(2, 4)], t: 2.15, width: 302 + (1920 - 302) * 0.5 },
    { name: "after the ease", layouts: [full(2, 4)], t: 2.3, width: 1920 },
    { name: "a layout at the trim start needs no ease", layouts: [full(2, 4)], t: 2.15, width: 1920, trimStart: 2 },
    { name: "a cut-in layout needs no ease", layouts: [full(2, 4, { cut_in: true })], t: 2.1, width: 1920 },
    { name: "a short layout eases over its whole length", layouts: [full(2, 2.2)], t: 2.1, width: 302 + (1920 - 302) * 0.5, transition: 0.3 },
    { name: "a transition of 0 cuts", layouts: [full(2, 4)], t: 2.01, width: 1920, transition: 0 },
    { name: "after a layout the overlay eases back", layouts: [full(2, 4)], t: 4.15, width: 1920 - (1920 - 302) * 0.5 },
  ])("$name", ({ layouts, t, width, transition, trimStart }) => {
    expect(layoutState(t, scene(layouts, transition ?? 0.3, trimStart ?? 0)).camera.w).toBeCloseTo(width);
  });

  it("places the camera on the frame's output, or on the cropped picture rounded to even sides", () => {
    expect(cameraScene({ width: 1921, height: 1081 }, { width: 0.5, height: 1 }, null)).toEqual({ width: 960, height: 1080, screen: { x: 0, y: 0, w: 960, h: 1080 } });
    const frame = { outputWidth: 2050, outputHeight: 1210, videoX: 65, videoY: 65, videoWidth: 1920, videoHeight: 1080 };
    expect(cameraScene({ width: 1920, height: 1080 }, null, frame)).toEqual({ width: 2050, height: 1210, screen: { x: 65, y: 65, w: 1920, h: 1080 } });
  });
});
