import { describe, expect, it } from "vitest";

import { exportWarningNotice } from "../data/export_warning";
import { defaultEdit, type Edit, type ExportPreset } from "../editor/edit";
import {
  buildExportRequest,
  correctedPreset,
  audioSummary,
  editsSummary,
  originalQualityNotes,
  planSizeTarget,
  presetBlockedReason,
  savedBesideNote,
  targetWhenSwitchedOn,
  timeLeftText,
} from "./export_request";
import { exportJob } from "./test_fixtures";

describe("size plan", () => {
  it.each([
    { seconds: 60, mb: 25, sound: true, video: 3072, audio: 128, height: 2160, clamped: false },
    { seconds: 300, mb: 1, sound: true, video: 250, audio: 64, height: 720, clamped: true, min: 12.3 },
    { seconds: 120, mb: 20, sound: true, video: 1152, audio: 128, height: 1080, clamped: false },
    { seconds: 120, mb: 10, sound: true, video: 512, audio: 128, height: 720, clamped: false },
    { seconds: 120, mb: 10, sound: false, video: 640, audio: 0, height: 720, clamped: false },
    { seconds: 0, mb: 1, sound: false, video: 7680, audio: 0, height: 2160, clamped: false },
  ])("$mb MB for $seconds s (sound $sound)", ({ seconds, mb, sound, video, audio, height, clamped, min }) => {
    const plan = planSizeTarget(seconds, mb, sound);
    expect([plan.video_kbps, plan.audio_kbps, plan.max_height, plan.clamped]).toEqual([video, audio, height, clamped]);
    if (min !== undefined) expect(plan.min_mb).toBe(min);
  });

  it.each([
    { text: "0.5", target: 25 },
    { text: "5000", target: 4096 },
    { text: "abc", target: 25 },
    { text: "12", target: 12 },
  ])("switching on with $text takes $target MB", ({ text, target }) => {
    expect(targetWhenSwitchedOn(text)).toBe(target);
  });
});

describe("corrections", () => {
  const transparent: Edit = {
    ...defaultEdit(10),
    frame: { background: { kind: "transparent" }, padding: 0, radius: 0, shadow: 0, aspect: null, device: null },
  };
  const long: Edit = defaultEdit(121);
  const cropped: Edit = { ...defaultEdit(10), crop: { x: 0, y: 0, width: 0.5, height: 0.5 } };

  it.each([
    { name: "transparency forces ProRes", edit: transparent, preset: "1080p", result: "prores4444", reason: "No transparency here — the background would be lost." },
    { name: "a long GIF falls back", edit: long, preset: "gif", result: "1080p", reason: "Longer than 2 minutes — trim it first." },
    { name: "original with edits falls back", edit: cropped, preset: "passthrough", result: "1080p", reason: "Not available with these edits — they need re-encoding." },
    { name: "a short GIF stays", edit: defaultEdit(120.5), preset: "gif", result: "gif", reason: null },
  ] as const)("$name", ({ edit, preset, result, reason }) => {
    expect(correctedPreset(preset, edit)).toBe(result);
    expect(presetBlockedReason(preset, edit)).toBe(reason);
  });
});

describe("export request", () => {
  const recording = { id: "r1", camera_track: null, width: 1920, height: 1080, zoomed: false };

  it("carries the trim, the container and the target only where the host takes them", () => {
    const edit = { ...defaultEdit(10), start: 1, end: 10 };
    expect(buildExportRequest(recording, 10, edit, "1080p", "mp4", 25, { srt: true, vtt: false })).toMatchObject({
      recording_id: "r1",
      container: "mp4",
      trim_start_seconds: 1,
      trim_end_seconds: null,
      target_size_mb: 25,
      subtitles: { srt: true, vtt: false },
    });
    const prores = buildExportRequest(recording, 10, edit, "prores4444", "mp4", 25);
    expect([prores.container, prores.target_size_mb, "subtitles" in prores]).toEqual(["mov", null, false]);
    const gif = buildExportRequest(recording, 10, edit, "gif", "mp4", null, { srt: true, vtt: true });
    expect("subtitles" in gif).toBe(false);
    expect(buildExportRequest(recording, 10, { ...edit, mute: true }, "audio_only", "mp4").mute).toBe(false);
  });

  it("sums up the edits in order", () => {
    const zoom = { start: 1, end: 3, rect: { x: 0.25, y: 0.25, width: 0.5, height: 0.5 }, easing: "smooth" as const };
    const edit: Edit = {
      ...defaultEdit(10),
      cuts: [{ start: 1, end: 2 }],
      speed: 1.5,
      volume: 0.5,
      crop: { x: 0, y: 0, width: 1, height: 0.5 },
      zooms: [zoom, { ...zoom, start: 5, end: 7 }],
    };
    expect(editsSummary(edit, "dot cursor")).toBe("1 deleted segment · 1.5× speed · 50% volume · cropped · 2 zooms · dot cursor");
    expect(editsSummary(defaultEdit(5), null)).toBeNull();
  });

  it.each([
    { preset: "1080p", mute: false, audio: "Included" },
    { preset: "1080p", mute: true, audio: "Muted" },
    { preset: "gif", mute: false, audio: "None in a GIF" },
  ])("says the audio of a $preset export (muted $mute) is $audio", ({ preset, mute, audio }) => {
    expect(audioSummary({ ...defaultEdit(5), mute }, preset)).toBe(audio);
  });

  it.each([
    { preset: "1080p", suffix: "an “(Edited)” suffix" },
    { preset: "prores4444", suffix: "an “(Edited)” suffix" },
    { preset: "gif", suffix: "a “(GIF)” suffix" },
  ] as const)("names the $preset file's suffix as the host writes it", ({ preset, suffix }) => {
    expect(savedBesideNote(preset)).toBe(`Saved next to the original with ${suffix}. Your original recording is never modified.`);
  });
});

describe("Original quality notes", () => {
  const cut: Edit = { ...defaultEdit(10), cuts: [{ start: 4, end: 5 }], fades: { fade_in: 0, fade_out: 0, cut_fade: 0.05 } };
  const noFade = "Original quality encodes the sound of each kept part anew but doesn't fade it at the cuts. Choose another quality to fade them.";
  const trimmedWithSound =
    "The frames from each trim or cut to the next keyframe and the sound are encoded anew and the rest of the picture is copied, so the result starts and ends exactly where you trimmed.";
  const trimmedSilent =
    "The frames from each trim or cut to the next keyframe are encoded anew and the rest of the picture is copied, so the result starts and ends exactly where you trimmed.";

  const unfaded: Edit = { ...cut, fades: { fade_in: 0, fade_out: 0, cut_fade: 0 } };
  const uncut: Edit = { ...cut, cuts: [] };
  const cases: { name: string; preset: ExportPreset; edit: Edit; trimmed: boolean; sound: boolean; notes: string[] }[] = [
    { name: "a cut with a fade", preset: "passthrough", edit: cut, trimmed: false, sound: true, notes: [noFade] },
    { name: "a cut with a fade and a trim", preset: "passthrough", edit: cut, trimmed: true, sound: true, notes: [noFade, trimmedWithSound] },
    { name: "a cut with a fade but no sound", preset: "passthrough", edit: cut, trimmed: true, sound: false, notes: [trimmedSilent] },
    { name: "a cut without a fade", preset: "passthrough", edit: unfaded, trimmed: false, sound: true, notes: [] },
    { name: "a fade but no cut", preset: "passthrough", edit: uncut, trimmed: false, sound: true, notes: [] },
    { name: "another quality", preset: "1080p", edit: cut, trimmed: true, sound: true, notes: [] },
  ];
  it.each(cases)("$name", ({ preset, edit, trimmed, sound, notes }) => {
    expect(originalQualityNotes(preset, edit, trimmed, sound)).toEqual(notes);
  });
});

describe("time left", () => {
  it.each([
    [null, "Estimating…"],
    [9.9, "Almost done"],
    [12, "About 10 sec left"],
    [37, "About 35 sec left"],
    [59, "About 60 sec left"],
    [61, "About 1 min left"],
    [150, "About 3 min left"],
  ] as const)("%s s", (seconds, text) => {
    expect(timeLeftText(seconds)).toBe(text);
  });
});

describe("warning of a finished export", () => {
  const subtitle = "The video was exported, but its subtitle file wasn't saved: Demo (Edited).srt already exists, so it wasn't replaced.";
  const cursor = "The cursor track couldn't be read, so the cursor was not drawn.";
  it.each([
    { name: "none", warning: undefined, notice: null },
    { name: "empty", warning: " ", notice: null },
    { name: "not a text", warning: 3, notice: null },
    { name: "a subtitle file not saved", warning: subtitle, notice: { title: "Exported with a warning", description: subtitle } },
    { name: "the render's and the subtitle file's", warning: `${cursor} ${subtitle}`, notice: { title: "Exported with a warning", description: `${cursor} ${subtitle}` } },
  ])("$name", ({ warning, notice }) => {
    const job = exportJob({ state: "completed", ...(warning === undefined ? {} : { warning }) });
    expect(exportWarningNotice(job)).toEqual(notice);
  });
});
