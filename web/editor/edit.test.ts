import { describe, expect, it } from "vitest";

import type { Recording } from "../data/types";
import { defaultCamera } from "./camera";
import {
  applyStylePreset,
  currentIntensity,
  cursorSummary,
  defaultEdit,
  initialEdit,
  matchStylePreset,
  newZoom,
  normaliseCursor,
  normaliseStoredEdit,
  setZoomStrength,
  styleContentFromEdit,
  toVideoEdits,
  zoomIntoCrop,
  type Edit,
} from "./edit";

const recording = { camera_track: null, width: 1920, height: 1080, zoomed: false, cursor_drawn: true } satisfies Partial<Recording>;

describe("stored edits", () => {
  it.each([
    { name: "missing end takes the duration", stored: { start: 2 }, start: 2, end: 10 },
    { name: "end 0 takes the duration", stored: { end: 0 }, start: 0, end: 10 },
    { name: "end past the duration is capped", stored: { end: 30 }, start: 0, end: 10 },
    { name: "start past end - 0.5 is pulled back", stored: { start: 9.9, end: 8 }, start: 7.5, end: 8 },
    { name: "not an object gives the defaults", stored: "x", start: 0, end: 10 },
  ])("$name", ({ stored, start, end }) => {
    const edit = normaliseStoredEdit(stored, 10);
    expect([edit.start, edit.end]).toEqual([start, end]);
  });

  it("keeps the default fades a stored edit leaves out, and 0 under half a second", () => {
    expect(normaliseStoredEdit({ fades: { fade_in: 1 } }, 10).fades).toEqual({ fade_in: 1, fade_out: 0, cut_fade: 0.02 });
    expect(normaliseStoredEdit({ start: 0.3 }, 0.4).start).toBe(0);
  });
});

describe("cursor", () => {
  it.each([
    { input: null, output: null, summary: null },
    { input: { draw: false }, output: null, summary: null },
    {
      input: { draw: true },
      output: { draw: true, smoothing: 0.6, size: 1, hide_idle_seconds: null, motion_blur: false, look: "system" },
      summary: "drawn cursor",
    },
    {
      input: { draw: true, smoothing: 7, size: "big", hide_idle_seconds: 30, motion_blur: 1, look: "dot" },
      output: { draw: true, smoothing: 1, size: 0.5, hide_idle_seconds: 10, motion_blur: true, look: "dot" },
      summary: "dot cursor, 0.5× cursor, cursor hides when idle, cursor motion blur",
    },
  ])("normalises $input", ({ input, output, summary }) => {
    const cursor = normaliseCursor(input);
    expect(cursor).toEqual(output);
    expect(cursorSummary(cursor)).toBe(summary);
  });
});

describe("zooms", () => {
  it("moves a zoom planned on the whole picture into the crop", () => {
    const zoom = newZoom(1, 10);
    expect(zoomIntoCrop(zoom, { x: 0.25, y: 0, width: 0.5, height: 1 }).rect).toEqual({ x: 0.25, y: 0.25, width: 0.5, height: 0.5 });
  });

  it("caps the strength with less motion and keeps the centre", () => {
    const zoom = newZoom(0, 10);
    expect(setZoomStrength(zoom, 1, false).rect.width).toBeCloseTo(0.4);
    expect(setZoomStrength(zoom, 1, true).rect.width).toBeCloseTo(0.55);
    expect(setZoomStrength(zoom, 1, true).rect.x).toBeCloseTo(0.225);
  });

  it.each([
    { widths: [], intensity: null },
    { widths: [0.4, 0.404], intensity: "intense" },
    { widths: [0.5, 0.6], intensity: "custom" },
  ])("names the intensity of $widths", ({ widths, intensity }) => {
    const zooms = widths.map((width) => ({ ...newZoom(0, 5), rect: { x: 0, y: 0, width, height: width } }));
    expect(currentIntensity(zooms)).toBe(intensity);
  });
});

describe("style presets", () => {
  const preset = {
    id: "p1",
    frame: { background: { kind: "solid", color: "#000000" }, padding: 0.1, radius: 0, shadow: 0, aspect: null, device: null },
    cursor: { draw: true, size: 2 },
    zoom: { less_motion: true },
  };

  it("leaves the cursor alone when the recording has none drawn", () => {
    const edit = { ...defaultEdit(10), zooms: [{ ...newZoom(0, 5), rect: { x: 0.3, y: 0.3, width: 0.4, height: 0.4 } }] };
    const applied = applyStylePreset(edit, preset, false);
    expect(applied.cursor).toBeNull();
    expect(applied.zooms[0]!.rect.width).toBe(0.55);
    expect(applyStylePreset(edit, preset, true).cursor?.size).toBe(2);
    expect(matchStylePreset(applyStylePreset(edit, preset, true), [preset], true)).toBe("p1");
  });

  it("stores ProRes with a MOV container and never an audio-only export", () => {
    const edit = defaultEdit(10);
    expect(styleContentFromEdit(" Look ", edit, { preset: "prores4444", container: "mp4", target_size_mb: 5 }, false).export)
      .toEqual({ preset: "prores4444", container: "mov", target_size_mb: null });
    expect(styleContentFromEdit("x", edit, { preset: "audio_only", container: "mov", target_size_mb: null }, true).export.preset)
      .toBe("1080p");
  });
});

describe("the first edit", () => {
  it("waits until the duration is known and everything has settled", () => {
    const base = { recording, container: "mov", defaultPreset: null };
    expect(initialEdit({ ...base, duration: 0, settled: true })).toBeNull();
    expect(initialEdit({ ...base, duration: 5, settled: false })).toBeNull();
    expect(initialEdit({ ...base, duration: 5, settled: true })?.choice).toEqual({ preset: "1080p", container: "mov", target_size_mb: null });
  });

  it("takes a project clip's stored edit over the preset", () => {
    const result = initialEdit({
      duration: 12,
      settled: true,
      recording,
      container: "mp4",
      defaultPreset: { frame: null, export: { preset: "gif", container: "mp4", target_size_mb: null } },
      storedEdit: { start: 1, end: 5, speed: 2 },
    });
    expect([result?.edit.start, result?.edit.end, result?.edit.speed, result?.choice.preset]).toEqual([1, 5, 2, "gif"]);
  });
});

describe("the document sent to the host", () => {
  const withCuts: Edit = { ...defaultEdit(10), cuts: [{ start: 2, end: 4 }] };

  it.each([
    { name: "cuts with default fades", edit: withCuts, preset: "1080p", fades: { fade_in: 0, fade_out: 0, cut_fade: 0.02 } },
    { name: "no cuts", edit: defaultEdit(10), preset: "1080p", fades: null },
    { name: "original quality", edit: withCuts, preset: "passthrough", fades: null },
    { name: "gif", edit: { ...withCuts, fades: { fade_in: 1, fade_out: 0, cut_fade: 0 } }, preset: "gif", fades: null },
  ] as const)("fades for $name", ({ edit, preset, fades }) => {
    expect(toVideoEdits(edit, preset, recording, false).fades).toEqual(fades);
  });

  const music = { path: "/m.m4a", volume: 0, offset: 0, duck: null, fade_in: 0, fade_out: 0, repeat: false, name: "m", duration: 3 };
  const blank = { language: "en-US", segments: [{ id: "a", start: 0, end: 1, text: "  " }], style: { size: "medium", position: "bottom", box: true, font: "system" }, burn_in: true } as const;
  const spoken = { ...blank, segments: [{ id: "a", start: 0, end: 1, text: " hi  " }], burn_in: false };

  it("leaves out silent music, blank captions, and unburnt captions without a subtitle file", () => {
    expect(toVideoEdits({ ...defaultEdit(5), music }, "1080p", recording, false).music).toBeNull();
    expect(toVideoEdits({ ...defaultEdit(5), captions: { ...blank, segments: [...blank.segments] } }, "1080p", recording, true).captions).toBeNull();
    expect(toVideoEdits({ ...defaultEdit(5), captions: spoken }, "1080p", recording, false).captions).toBeNull();
    expect(toVideoEdits({ ...defaultEdit(5), captions: spoken }, "1080p", recording, true).captions).toEqual({
      segments: [{ start: 0, end: 1, text: "hi" }],
      style: spoken.style,
      burn_in: false,
    });
  });

  it("keeps only time and sound edits for audio, and no ids anywhere", () => {
    const edit: Edit = {
      ...defaultEdit(10),
      speed: 2,
      crop: { x: 0, y: 0, width: 0.5, height: 0.5 },
      titles: [{ id: "t", text: "Hi", start: 0, end: 1, position: "top", size: "small" }],
      regions: [{ id: "m", kind: "blur", start: 0, end: 1, rect: { x: 0, y: 0, width: 1, height: 1 }, color: "#ff0000", text: "x" }],
    };
    const audio = toVideoEdits(edit, "audio_only", recording, false);
    expect([audio.speed, audio.crop, audio.titles, audio.regions]).toEqual([2, null, [], []]);
    const video = toVideoEdits(edit, "1080p", recording, false);
    expect(video.titles).toEqual([{ text: "Hi", start: 0, end: 1, position: "top", size: "small" }]);
    expect(video.regions).toEqual([{ kind: "blur", start: 0, end: 1, rect: { x: 0, y: 0, width: 1, height: 1 }, color: null, text: null }]);
    expect(Object.keys(video)).toEqual([
      "cuts", "speed", "volume", "crop", "titles", "frame", "zooms", "cursor", "speed_regions", "regions", "camera", "fades", "music", "captions",
    ]);
  });

  it("sends the camera only when it or the picture differs from the recording", () => {
    const track = { size: "medium", shape: "circle", position: "bottom_right", mirror: false, hidden: [] };
    const withTrack = { ...recording, camera_track: track };
    const edit = { ...defaultEdit(10), camera: defaultCamera(track, 1920, 1080), titles: [{ id: "t", text: "a", start: 0, end: 1, position: "top" as const, size: "small" as const }] };
    expect(toVideoEdits(edit, "1080p", withTrack, false).camera).toBeNull();
    expect(toVideoEdits({ ...edit, crop: { x: 0, y: 0, width: 0.5, height: 0.5 } }, "1080p", withTrack, false).camera).not.toBeNull();
  });
});
