// The request the page builds from an edit that uses every feature, kept as a file that the host's
// own reader test reads too, so the page and the host cannot drift apart unnoticed.

import { readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

import { describe, expect, it } from "vitest";

import { buildExportRequest } from "../library/export_request";
import { defaultCamera } from "./camera";
import { defaultEdit, type Edit } from "./edit";

const fixture = fileURLToPath(new URL("../../tests/fixtures/maximal_export_request.json", import.meta.url));

const track = { size: "medium", shape: "rounded_rectangle", position: "top_left", mirror: true, hidden: [{ start: 9, end: 10 }] };
const recording = { id: "11111111-2222-4333-8444-555555555555", camera_track: track, width: 1920, height: 1080, zoomed: false };

function maximalEdit(): Edit {
  const camera = defaultCamera(track, 1920, 1080);
  return {
    ...defaultEdit(12),
    start: 0.5,
    end: 11.5,
    mute: false,
    splits: [2, 4],
    cuts: [{ start: 2, end: 4 }],
    speed: 1.5,
    volume: 0.8,
    crop: { x: 0.1, y: 0.05, width: 0.8, height: 0.9 },
    titles: [
      { id: "t1", text: "Welcome", start: 0.5, end: 2, position: "top", size: "large" },
      { id: "t2", text: "Step two", start: 5, end: 7, position: "bottom", size: "small" },
    ],
    frame: { background: { kind: "gradient", from: "#0070ab", to: "#003c5c", angle: 160 }, padding: 0.06, radius: 0.02, shadow: 0.5, aspect: 16 / 9, device: null },
    zooms: [{ start: 5, end: 8, rect: { x: 0.25, y: 0.25, width: 0.5, height: 0.5 }, easing: "smooth" }],
    cursor: { draw: true, smoothing: 0.6, size: 1.5, hide_idle_seconds: 2, motion_blur: true, look: "outline" },
    speed_regions: [{ start: 8, end: 9.5, speed: 2 }],
    regions: [
      { id: "m1", kind: "blur", start: 1, end: 3, rect: { x: 0.1, y: 0.1, width: 0.2, height: 0.1 }, color: "#ff0000", text: null },
      { id: "m2", kind: "arrow", start: 5, end: 6, rect: { x: 0.6, y: 0.6, width: -0.2, height: -0.1 }, color: "#ff3b30", text: null },
      { id: "m3", kind: "text", start: 6, end: 7, rect: { x: 0.3, y: 0.7, width: 0.3, height: 0.08 }, color: "#ffffff", text: "Click here" },
    ],
    camera: { ...camera, layouts: [...camera.layouts, { start: 6, end: 7, kind: "side_by_side", side: "left" }], background_blur: { strength: 0.6, quality: "balanced" } },
    fades: { fade_in: 1, fade_out: 1.5, cut_fade: 0.02 },
    music: { path: "/tmp/media/music.m4a", name: "music.m4a", duration: 30, volume: 0.35, fade_in: 1, fade_out: 2, repeat: true, offset: 0, duck: { amount: 0.7, threshold_db: -35 } },
    captions: {
      language: "en-US",
      segments: [
        { id: "c1", start: 0.6, end: 1.8, text: " Hello there " },
        { id: "c2", start: 5, end: 6.5, text: "   " },
        { id: "c3", start: 7, end: 8, text: "Second line" },
      ],
      style: { size: "medium", position: "bottom", box: true, font: "rounded" },
      burn_in: true,
    },
  };
}

describe("the maximal export request", () => {
  it("is the request the host's reader is tested with", () => {
    const request = buildExportRequest(recording, 12, maximalEdit(), "high_quality", "mov", 50, { srt: true, vtt: true });
    const text = `${JSON.stringify(request, null, 2)}\n`;
    if (process.env.KOVANE_WRITE_FIXTURES === "1") writeFileSync(fixture, text);
    expect(JSON.parse(readFileSync(fixture, "utf8"))).toEqual(JSON.parse(text));
  });
});
