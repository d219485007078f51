import { describe, expect, it, vi } from "vitest";

import type { SourceDraft } from "../data/stores";
import type { Camera, CaptureWindow, Display, Settings, StorageEstimate } from "../data/types";
import { fallBack, levelFromDb, levelText, microphoneFraction, microphoneMeterScale, levelBarScale, segmentTones } from "./levels";
import { controlStates, screenshotTarget } from "./live_controls";
import {
  audioChanges,
  buildRecordingConfig,
  deviceOptions,
  draftFromSettings,
  followSettingsAudio,
  normalizeDraft,
  openOptionsTab,
  parseBitrate,
  parseKeyframe,
  type RecordingDraft,
} from "./recording_config";
import { countWords, createScriptSaver, formatReadingTime, readingSeconds } from "./script";
import {
  areaOverlayPercent,
  defaultDisplayId,
  deriveSource,
  describeSource,
  displayFacts,
  formatRect,
  toDisplayLocalRect,
} from "./sources";
import { countdownTick, estimateLines, startBlocker, type StartCheckInput } from "./start_checks";
import { groupWindowsByApp } from "./window_groups";

const display = (id: number, fields: Partial<Display> = {}): Display => ({
  id,
  name: `Display ${id}`,
  width: 1920,
  height: 1080,
  pixel_width: 1920,
  pixel_height: 1080,
  scale_factor: 1,
  refresh_rate: 60,
  is_main: false,
  frame: { x: 0, y: 0, width: 1920, height: 1080 },
  ...fields,
});

const win = (id: number, app: string, title: string, fields: Partial<CaptureWindow> = {}): CaptureWindow => ({
  id,
  title,
  app_name: app,
  bundle_id: "",
  pid: 1,
  frame: { x: 0, y: 0, width: 800, height: 600 },
  display_id: 1,
  scale_factor: 1,
  is_on_screen: true,
  ...fields,
});

const camera = (id: string): Camera => ({ id, name: id, model: "", kind: "external", is_default: false });

const emptyDraft: SourceDraft = {
  display_id: null,
  window_id: null,
  area: null,
  aspect_ratio: "free",
  camera_id: null,
  device_id: null,
};

describe("the recorder's source", () => {
  const displays = [display(1, { is_main: true }), display(2, { frame: { x: 1920, y: 0, width: 1280, height: 720 } })];
  const windows = [win(10, "Editor", "notes.txt")];
  const devices = [
    { id: "dev-a", name: "Capture A", kind: "phone" as const, width: 1080, height: 1920 },
    { id: "dev-b", name: "Capture B", kind: "tablet" as const, width: 1536, height: 2048 },
  ];
  const area = { display_id: 2, rect: { x: 10, y: 20, width: 300, height: 200 } };

  it.each([
    { name: "a listed display", mode: "screen", draft: { display_id: 2 }, source: { type: "display", display_id: 2 } },
    { name: "a display no longer listed", mode: "screen", draft: { display_id: 9 }, source: null },
    { name: "no display chosen", mode: "screen", draft: {}, source: null },
    { name: "a listed window", mode: "window", draft: { window_id: 10 }, source: { type: "window", window_id: 10 } },
    { name: "a window no longer listed", mode: "window", draft: { window_id: 11 }, source: null },
    { name: "an area on a listed display", mode: "area", draft: { area }, source: { type: "area", ...area } },
    { name: "an area on an unplugged display", mode: "area", draft: { area: { ...area, display_id: 7 } }, source: null },
    { name: "the default camera", mode: "camera", draft: {}, source: { type: "camera", camera_id: null } },
    { name: "a listed camera", mode: "camera", draft: { camera_id: "cam-1" }, source: { type: "camera", camera_id: "cam-1" } },
    { name: "an unplugged camera is sent as the default", mode: "camera", draft: { camera_id: "gone" }, source: { type: "camera", camera_id: null } },
    { name: "the remembered device", mode: "device", draft: { device_id: "dev-b" }, source: { type: "device", device_id: "dev-b" } },
    { name: "the first device when none is remembered", mode: "device", draft: { device_id: "gone" }, source: { type: "device", device_id: "dev-a" } },
  ] as const)("$name", ({ mode, draft, source }) => {
    const lists = { displays, windows, cameras: [camera("cam-1")], devices };
    expect(deriveSource(mode, { ...emptyDraft, ...draft }, lists)).toEqual(source);
  });

  it("has no device source without devices, no camera source without cameras, and one before the cameras arrive", () => {
    expect(deriveSource("device", emptyDraft, { devices: [] })).toBeNull();
    expect(deriveSource("camera", emptyDraft, { cameras: [] })).toBeNull();
    expect(deriveSource("camera", { ...emptyDraft, camera_id: "cam-9" }, {})).toEqual({ type: "camera", camera_id: "cam-9" });
  });

  it.each([
    { name: "none chosen: the main display", list: [display(1), display(2, { is_main: true })], current: null, expected: 2 },
    { name: "the chosen display is kept", list: [display(1, { is_main: true }), display(2)], current: 2, expected: null },
    { name: "the chosen display vanished: the main one again", list: [display(1, { is_main: true })], current: 2, expected: 1 },
    { name: "no main display: the first", list: [display(3), display(4)], current: null, expected: 3 },
    { name: "an empty list changes nothing", list: [], current: null, expected: null },
  ])("default display: $name", ({ list, current, expected }) => {
    expect(defaultDisplayId(list, current)).toBe(expected);
  });

  it.each([
    { source: null, text: "Unknown source" },
    { source: { type: "display", display_id: 1 }, text: "Display 1" },
    { source: { type: "display", display_id: 5 }, text: "Display" },
    { source: { type: "window", window_id: 10 }, text: "Editor — notes.txt" },
    { source: { type: "window", window_id: 12 }, text: "Terminal" },
    { source: { type: "window", window_id: 99 }, text: "Window" },
    { source: { type: "camera", camera_id: null }, text: "Camera" },
    { source: { type: "device", device_id: "x" }, text: "Capture device" },
    { source: { type: "area", display_id: 2, rect: { x: 0, y: 0, width: 299.6, height: 200.4 } }, text: "300 × 200 area on Display 2" },
    { source: { type: "area", display_id: 8, rect: { x: 0, y: 0, width: 300, height: 200 } }, text: "300 × 200 area" },
  ] as const)("describes $source.type as “$text”", ({ source, text }) => {
    expect(describeSource(source, displays, [...windows, win(12, "Terminal", "")])).toBe(text);
  });

  it("writes rectangles and display facts", () => {
    expect(formatRect({ x: 10.4, y: 20.6, width: 300.5, height: 199.2 })).toBe("301 × 199 at 10, 21");
    expect(displayFacts(display(1, { refresh_rate: 59.94 }))).toBe("1920 × 1080 · 60 Hz");
    expect(displayFacts(display(1, { refresh_rate: 0 }))).toBe("1920 × 1080");
  });

  it.each([
    { name: "a local rect stays", rect: { x: 100, y: 50, width: 400, height: 300 }, expected: { x: 100, y: 50, width: 400, height: 300 } },
    { name: "a rect one point over the edge is still local", rect: { x: 0, y: 0, width: 1281, height: 721 }, expected: { x: 0, y: 0, width: 1281, height: 721 } },
    { name: "a global rect on the secondary display", rect: { x: 2020, y: 60, width: 400, height: 300 }, expected: { x: 100, y: 60, width: 400, height: 300 } },
  ])("display-local: $name", ({ rect, expected }) => {
    expect(toDisplayLocalRect(rect, displays[1])).toEqual(expected);
  });

  it("places an area on its display's preview in clamped percentages", () => {
    expect(areaOverlayPercent({ x: 2560, y: 360, width: 640, height: 720 }, displays[1])).toEqual({ x: 50, y: 50, width: 50, height: 100 });
    expect(areaOverlayPercent({ x: 0, y: 0, width: 10, height: 10 }, display(3, { frame: { x: 0, y: 0, width: 0, height: 0 } }))).toBeNull();
  });
});

describe("window groups", () => {
  const windows = [
    win(1, "Zed", "main.rs", { bundle_id: "dev.zed" }),
    win(2, "Browser", "Docs", { bundle_id: "org.web" }),
    win(3, "Browser", "Mail", { bundle_id: "org.other", is_on_screen: false }),
    win(4, "Browser", "News", { bundle_id: "org.other" }),
    win(5, "", "Untitled thing"),
    win(6, "Terminal", "~"),
    win(7, "Terminal", "build"),
  ];
  const shape = (groups: ReturnType<typeof groupWindowsByApp>) =>
    groups.map((group) => `${group.label}: ${group.windows.map((w) => w.id).join(",")}`);

  it("groups by bundle id, else by name, sorted by application name", () => {
    expect(shape(groupWindowsByApp(windows, ""))).toEqual([": 5", "Browser: 2", "Browser: 3,4", "Terminal: 6,7", "Zed: 1"]);
  });

  it("names nameless applications and lists visible windows first for the screenshots menu", () => {
    expect(shape(groupWindowsByApp(windows, "", { unknownLabel: "Unknown App", onScreenFirst: true }))).toEqual([
      "Browser: 2",
      "Browser: 4,3",
      "Terminal: 6,7",
      "Unknown App: 5",
      "Zed: 1",
    ]);
  });

  it.each([
    { filter: "bRo", ids: [2, 3, 4] },
    { filter: "ews", ids: [4] },
    { filter: "   ", ids: [5, 2, 3, 4, 6, 7, 1] },
    { filter: "nothing", ids: [] },
  ])("filter “$filter”", ({ filter, ids }) => {
    expect(groupWindowsByApp(windows, filter).flatMap((group) => group.windows.map((w) => w.id))).toEqual(ids);
  });
});

const settings = (overrides: { recording?: object; camera?: object; effects?: object } = {}): Settings =>
  ({
    recording: {
      resolution: "1080p",
      fps: 30,
      quality: "high",
      codec: "h264",
      container: "mp4",
      bitrate_kbps: null,
      keyframe_interval_seconds: 2,
      system_audio: true,
      microphone: true,
      microphone_id: "mic-1",
      microphone_noise_reduction: false,
      show_cursor: true,
      gif_fps: 15,
      ...overrides.recording,
    },
    camera: { enabled: false, camera_id: null, mirror: true, position: "bottom_right", shape: "circle", size: "medium", separate_track: true, ...overrides.camera },
    effects: { cursor_highlight: false, click_effects: false, magnifier: false, magnifier_zoom: 2, keystrokes: false, keystrokes_all_keys: false, ...overrides.effects },
  }) as unknown as Settings;

const draftWith = (changes: Partial<RecordingDraft> = {}) => ({ ...draftFromSettings(settings()), ...changes });

describe("recording options", () => {
  it("starts from the settings, keeping only what a recording takes", () => {
    const draft = draftFromSettings(settings({ recording: { bitrate_kbps: 8000, keyframe_interval_seconds: 1.5 }, effects: { magnifier_zoom: 3, stray: true } }));
    expect(draft.bitrateText).toBe("8000");
    expect(draft.keyframeText).toBe("1.5");
    expect(draft.effects).toEqual({ cursor_highlight: false, click_effects: false, magnifier: false, magnifier_zoom: 3, keystrokes: false, keystrokes_all_keys: false });
  });

  it.each([
    ["effects", true, "effects"],
    ["camera", true, "camera"],
    ["script", true, "script"],
    // Camera and device modes have neither a Camera nor an Effects tab: General opens instead.
    ["effects", false, "general"],
    ["camera", false, "general"],
    ["script", false, "script"],
    ["audio", false, "audio"],
    ["", true, "general"],
  ])("keeps the open tab %j across modes when the mode has it (screen source: %s)", (chosen, screen, open) => {
    expect(openOptionsTab(chosen, screen)).toBe(open);
  });

  it("follows the settings' audio choices and writes back only audio changes", () => {
    const draft = draftWith({ resolution: "720p" });
    expect(followSettingsAudio(draft, settings())).toBe(draft);
    const followed = followSettingsAudio(draft, settings({ recording: { microphone: false } }));
    expect(followed).toMatchObject({ microphone: false, microphone_id: "mic-1", resolution: "720p" });
    expect(audioChanges({ resolution: "720p" })).toBeNull();
    expect(audioChanges({ microphone: false, fps: 60 })).toEqual({ microphone: false });
    expect(audioChanges({ microphone_id: null })).toEqual({ microphone_id: null });
  });

  it.each([
    { name: "HEVC without support", draft: { codec: "hevc" }, system: { supports_hevc: false }, codec: "h264", container: "mp4" },
    { name: "HEVC with support", draft: { codec: "hevc" }, system: { supports_hevc: true }, codec: "hevc", container: "mp4" },
    { name: "ProRes forces MOV", draft: { codec: "prores422", container: "mp4" }, system: {}, codec: "prores422", container: "mov" },
    { name: "ProRes without support", draft: { codec: "prores422", container: "mp4" }, system: { supports_prores: false }, codec: "h264", container: "mp4" },
    { name: "capabilities unknown", draft: { codec: "hevc" }, system: null, codec: "hevc", container: "mp4" },
  ])("normalises $name", ({ draft, system, codec, container }) => {
    expect(normalizeDraft(draftWith(draft), system)).toMatchObject({ codec, container });
  });

  it.each([
    { text: "", valid: true, value: null },
    { text: "  ", valid: true, value: null },
    { text: "0", valid: false, value: null },
    { text: "499", valid: false, value: null },
    { text: "500", valid: true, value: 500 },
    { text: "200000", valid: true, value: 200000 },
    { text: "200001", valid: false, value: null },
  ])("bitrate “$text”", ({ text, valid, value }) => {
    expect(parseBitrate(text)).toEqual({ valid, value });
  });

  it.each([
    { text: "", valid: false, value: null },
    { text: "0.4", valid: false, value: null },
    { text: "0.5", valid: true, value: 0.5 },
    { text: "10", valid: true, value: 10 },
    { text: "10.5", valid: false, value: null },
    { text: "1.2.3", valid: false, value: null },
  ])("keyframe “$text”", ({ text, valid, value }) => {
    expect(parseKeyframe(text)).toEqual({ valid, value });
  });

  const screen = { type: "display", display_id: 1 } as const;
  const withEffects = { effects: { ...draftWith().effects, cursor_highlight: true } };
  const overlay = { camera_enabled: true, camera_id: "cam-1" };

  it.each([
    {
      name: "a screen recording with everything on",
      source: screen,
      draft: { ...withEffects, ...overlay, bitrateText: "9000", keyframeText: "4" },
      system: { supports_system_audio: true },
      expected: { system_audio: true, microphone: true, microphone_id: "mic-1", bitrate_kbps: 9000, keyframe_interval_seconds: 4, effects: { cursor_highlight: true }, camera: { camera_id: "cam-1", mirror: true, position: "bottom_right", shape: "circle", size: "medium" } },
    },
    {
      name: "a camera recording never sends system audio, an overlay or effects",
      source: { type: "camera", camera_id: null },
      draft: { ...withEffects, ...overlay },
      system: { supports_system_audio: true, supports_microphone_capture: false },
      expected: { system_audio: false, microphone: true, microphone_id: "mic-1", effects: null, camera: null },
    },
    {
      name: "a device recording sends the device's sound switch",
      source: { type: "device", device_id: "dev" },
      draft: { system_audio: true },
      system: { supports_system_audio: false },
      expected: { system_audio: true, effects: null, camera: null },
    },
    {
      name: "a screen recording without microphone support",
      source: screen,
      draft: {},
      system: { supports_microphone_capture: false },
      expected: { microphone: false, microphone_id: null, system_audio: false },
    },
    {
      name: "no microphone found: the recording is made without one",
      source: screen,
      draft: { microphone: true, microphone_id: "mic-1" },
      system: { supports_system_audio: true },
      microphoneFound: false,
      expected: { microphone: false, microphone_id: null, system_audio: true },
    },
    {
      name: "an empty keyframe field falls back to the settings; show all typing alone is no effect",
      source: screen,
      draft: { keyframeText: "", effects: { ...draftWith().effects, keystrokes_all_keys: true } },
      system: {},
      expected: { keyframe_interval_seconds: 2.5, bitrate_kbps: null, effects: null },
    },
  ] as const)("config: $name", (c) => {
    const { source, draft, system, expected } = c;
    const found = "microphoneFound" in c ? c.microphoneFound : undefined;
    const config = buildRecordingConfig(source, draftWith(draft as Partial<RecordingDraft>), 2.5, system, found);
    expect(config).toMatchObject(expected);
    expect(Object.keys(config)).toEqual([
      "source", "resolution", "fps", "quality", "codec", "container", "bitrate_kbps", "keyframe_interval_seconds",
      "system_audio", "microphone", "microphone_id", "microphone_noise_reduction", "show_cursor", "title", "effects", "camera",
    ]);
    if (config.effects) expect(Object.keys(config.effects)).toHaveLength(6);
  });

  it("lists an unplugged device as unavailable and disabled", () => {
    const listed = [{ id: "a", name: "Mic A", is_default: true }];
    expect(deviceOptions(listed, "gone", "__d__", "Unavailable Microphone")).toEqual([
      { value: "__d__", label: "System Default" },
      { value: "a", label: "Mic A", hint: "Default" },
      { value: "gone", label: "Unavailable Microphone", disabled: true },
    ]);
    expect(deviceOptions(undefined, "gone", "__d__", "Unavailable Microphone")).toHaveLength(1);
  });
});

describe("start checks", () => {
  const base: StartCheckInput = {
    hasDraft: true,
    state: "idle",
    mode: "screen",
    source: { type: "display", display_id: 1 },
    permissions: { screen_recording: "granted", camera: "granted", microphone: "granted" },
    microphoneOn: true,
    webcamOverlayOn: false,
    advancedValid: true,
    estimateLevel: "ok",
  };

  it.each([
    { name: "ready", input: {}, message: null },
    { name: "options loading", input: { hasDraft: false, source: null }, message: "Loading options…" },
    { name: "recovering", input: { state: "recovering" }, message: "Recovering a previous session…" },
    { name: "no window", input: { mode: "window", source: null }, message: "Choose a window to record" },
    { name: "no area", input: { mode: "area", source: null }, message: "Select an area to record" },
    { name: "no display", input: { source: null }, message: "Choose a display to record" },
    { name: "no device, with guidance", input: { mode: "device", source: null, deviceGuidance: "Plug it in." }, message: "Plug it in." },
    { name: "no device", input: { mode: "device", source: null, deviceGuidance: "" }, message: "Connect a capture device" },
    { name: "no camera", input: { mode: "camera", source: null }, message: "Connect a camera" },
    { name: "screen recording denied", input: { permissions: { screen_recording: "denied" } }, message: "Screen Recording permission required" },
    { name: "screen recording not yet known", input: { permissions: {} }, message: null },
    { name: "microphone denied is not checked for screens", input: { permissions: { screen_recording: "granted", microphone: "denied" } }, message: null },
    { name: "webcam overlay without camera access", input: { webcamOverlayOn: true, permissions: { screen_recording: "granted", camera: "not_determined" } }, message: "Camera permission required for the webcam overlay" },
    { name: "camera mode without camera access", input: { mode: "camera", source: { type: "camera", camera_id: null }, permissions: { camera: "denied", microphone: "denied" } }, message: "Camera permission required" },
    { name: "camera mode with the microphone refused", input: { mode: "camera", source: { type: "camera", camera_id: null }, permissions: { camera: "granted", microphone: "restricted" } }, message: "Microphone permission required" },
    { name: "camera mode, microphone off", input: { mode: "camera", source: { type: "camera", camera_id: null }, microphoneOn: false, permissions: { camera: "granted", microphone: "denied" } }, message: null },
    { name: "bad advanced options", input: { advancedValid: false }, message: "Fix the advanced options" },
    { name: "critical disk space", input: { estimateLevel: "critical" }, message: "Not enough disk space" },
    { name: "low disk space starts", input: { estimateLevel: "low" }, message: null },
  ] as const)("$name", ({ input, message }) => {
    expect(startBlocker({ ...base, ...(input as Partial<StartCheckInput>) })?.message ?? null).toBe(message);
  });

  it("words the estimate by its level", () => {
    const estimate: StorageEstimate = {
      bytes_per_minute: 60_000_000,
      available_bytes: 250_000_000_000,
      estimated_minutes_available: 4166,
      level: "ok",
      output_width: 1920,
      output_height: 1080,
      bitrate: 8_000_000,
      camera_track_bytes_per_minute: 15_000_000,
    };
    expect(estimateLines(estimate)).toEqual({
      first: "≈ 60 MB/min · 69 h available · 1920 × 1080 output",
      cameraNote: " (incl. 15 MB/min for the separate camera track)",
      second: "250 GB free on the recordings volume",
    });
    expect(estimateLines({ ...estimate, level: "low", camera_track_bytes_per_minute: 0 }).second).toBe("Disk space is running low (250 GB free).");
    expect(estimateLines({ ...estimate, level: "critical", available_bytes: 400_000_000 }).second).toBe("Only 400 MB free — free up space to record.");
  });

  it("counts a countdown of 3 down to the start", () => {
    const seen: (number | null)[] = [];
    let countdown: { remaining: number; total: number } | null = { remaining: 3, total: 3 };
    while (countdown) {
      seen.push(countdown.remaining);
      countdown = countdownTick(countdown);
    }
    expect(seen).toEqual([3, 2, 1]);
  });
});

describe("level meters", () => {
  const lit = (tones: string[]) => tones.filter((tone) => tone !== "off").length;

  it.each([
    { db: null, fraction: 0 },
    { db: Number.NaN, fraction: 0 },
    { db: -75, fraction: 0 },
    { db: -30, fraction: 0.5 },
    { db: 0, fraction: 1 },
    { db: 6, fraction: 1 },
  ])("$db dB fills $fraction", ({ db, fraction }) => {
    expect(levelFromDb(db)).toBe(fraction);
  });

  it("lights segments in the tone of their position", () => {
    expect(lit(segmentTones(microphoneFraction(-160), microphoneMeterScale))).toBe(0);
    expect(lit(segmentTones(microphoneFraction(-30), microphoneMeterScale))).toBe(8);
    const full = segmentTones(microphoneFraction(0), microphoneMeterScale);
    expect(full.slice(10, 16)).toEqual(["success", "warning", "warning", "warning", "danger", "danger"]);
    expect(segmentTones(1, levelBarScale).slice(13, 20)).toEqual(["success", "warning", "warning", "warning", "warning", "danger", "danger"]);
  });

  it("falls back by 40 % per step and reads values the level bar's way", () => {
    expect(levelFromDb(-6) * fallBack.factor).toBeCloseTo(0.54);
    expect(microphoneFraction(-58.8)).toBeCloseTo(0.02);
    expect([levelText(-75), levelText(-12.4), levelText(null)]).toEqual(["-60 dB", "-12 dB", "—"]);
  });
});

describe("live recording controls", () => {
  const display = { type: "display", display_id: 1 } as const;
  it.each([
    { name: "preparing", input: { state: "preparing", pending: null }, expected: { showResume: false, pauseDisabled: true, stopDisabled: true, screenshotDisabled: true } },
    { name: "recording", input: { state: "recording", pending: null }, expected: { showResume: false, pauseDisabled: false, stopDisabled: false, screenshotDisabled: false } },
    { name: "paused", input: { state: "paused", pending: null }, expected: { showResume: true, pauseDisabled: false, stopDisabled: false, screenshotDisabled: false } },
    { name: "stop pending", input: { state: "recording", pending: "stop" }, expected: { pauseDisabled: true, stopDisabled: true, screenshotDisabled: false, webcamDisabled: false } },
    { name: "finalizing", input: { state: "finalizing", pending: null }, expected: { pauseDisabled: true, stopDisabled: true, screenshotDisabled: true, webcamDisabled: true } },
    { name: "a capture device recording", input: { state: "recording", pending: null, source: { type: "device", device_id: "d" } }, expected: { screenshotDisabled: true } },
    { name: "no source", input: { state: "recording", pending: null, source: null }, expected: { screenshotDisabled: true } },
  ] as const)("$name", ({ input, expected }) => {
    expect(controlStates({ source: display, capturePending: false, ...input })).toMatchObject(expected);
  });

  it("screenshots the display under the pointer for a camera recording", () => {
    expect(screenshotTarget({ type: "camera", camera_id: null })).toBe("active-display");
    expect(screenshotTarget(display)).toEqual(display);
  });
});

describe("teleprompter script", () => {
  it.each([
    { text: "Hello, world — 42 again", words: 4 },
    { text: "  ", words: 0 },
    { text: "Grüße Привет 你好", words: 3 },
  ])("“$text” has $words words", ({ text, words }) => {
    expect(countWords(text)).toBe(words);
  });

  it.each([
    { words: 140, wpm: 140, text: "1 min 00 s" },
    { words: 70, wpm: 140, text: "30 s" },
    { words: 0, wpm: 140, text: "—" },
    { words: 10, wpm: 0, text: "—" },
  ])("$words words at $wpm wpm read in $text", ({ words, wpm, text }) => {
    expect(formatReadingTime(readingSeconds(words, wpm))).toBe(text);
  });
});

describe("script saving", () => {
  const setup = () => {
    vi.useFakeTimers();
    const saved: string[] = [];
    return { saved, saver: createScriptSaver((text) => saved.push(text)) };
  };

  it("saves 600 ms after the last keystroke", () => {
    const { saved, saver } = setup();
    saver.type("Hel");
    vi.advanceTimersByTime(500);
    saver.type("Hello");
    vi.advanceTimersByTime(599);
    expect(saved).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(saved).toEqual(["Hello"]);
    vi.useRealTimers();
  });

  it("saves a waiting text at once when the editor is left, and only once", () => {
    const { saved, saver } = setup();
    saver.type("typed just before leaving");
    saver.flush();
    vi.advanceTimersByTime(1000);
    saver.flush();
    expect(saved).toEqual(["typed just before leaving"]);
    vi.useRealTimers();
  });

  it("never saves a script over the limit, and saves once it is short enough again", () => {
    const { saved, saver } = setup();
    saver.type("x".repeat(50_001));
    saver.flush();
    vi.advanceTimersByTime(1000);
    expect(saved).toEqual([]);
    saver.type("x".repeat(50_000));
    vi.advanceTimersByTime(600);
    expect(saved).toHaveLength(1);
    vi.useRealTimers();
  });
});
