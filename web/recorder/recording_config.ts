// The recorder's working copy of the recording options, its ties to the settings, and the
// configuration it sends to the host.

import type { CaptureSource, JsonObject, RecordingConfig, Settings, SystemInfo } from "../data/types";

export interface EffectsConfig {
  cursor_highlight: boolean;
  click_effects: boolean;
  magnifier: boolean;
  magnifier_zoom: number;
  keystrokes: boolean;
  keystrokes_all_keys: boolean;
}

export const effectDefaults: EffectsConfig = {
  cursor_highlight: false,
  click_effects: false,
  magnifier: false,
  magnifier_zoom: 2,
  keystrokes: false,
  keystrokes_all_keys: false,
};

// The settings' effects laid over the defaults, keeping only the six keys a recording takes.
export function effectsFromSettings(section: JsonObject | undefined): EffectsConfig {
  const effects = { ...effectDefaults };
  for (const key of Object.keys(effectDefaults) as (keyof EffectsConfig)[]) {
    const value = section?.[key];
    if (typeof value === typeof effectDefaults[key]) Object.assign(effects, { [key]: value });
  }
  return effects;
}

export interface RecordingDraft {
  effects: EffectsConfig;
  camera_enabled: boolean;
  camera_id: string | null;
  camera_mirror: boolean;
  camera_position: string;
  camera_shape: string;
  camera_size: string;
  resolution: string;
  fps: number;
  quality: string;
  codec: string;
  container: string;
  bitrateText: string;
  keyframeText: string;
  system_audio: boolean;
  microphone: boolean;
  microphone_id: string | null;
  microphone_noise_reduction: boolean;
  show_cursor: boolean;
}

export const audioKeys = ["microphone", "microphone_id", "microphone_noise_reduction", "system_audio"] as const;
type AudioKey = (typeof audioKeys)[number];

export function draftFromSettings(settings: Settings): RecordingDraft {
  const { recording, camera } = settings;
  return {
    effects: effectsFromSettings(settings.effects),
    camera_enabled: camera.enabled ?? false,
    camera_id: camera.camera_id ?? null,
    camera_mirror: camera.mirror ?? true,
    camera_position: camera.position ?? "bottom_right",
    camera_shape: camera.shape ?? "circle",
    camera_size: camera.size ?? "medium",
    resolution: recording.resolution ?? "1080p",
    fps: recording.fps ?? 30,
    quality: recording.quality ?? "high",
    codec: recording.codec ?? "h264",
    container: recording.container ?? "mp4",
    bitrateText: recording.bitrate_kbps == null ? "" : String(recording.bitrate_kbps),
    keyframeText: String(recording.keyframe_interval_seconds ?? 2),
    system_audio: recording.system_audio ?? true,
    microphone: recording.microphone ?? true,
    microphone_id: recording.microphone_id ?? null,
    microphone_noise_reduction: recording.microphone_noise_reduction ?? false,
    show_cursor: recording.show_cursor ?? true,
  };
}

function settingsAudio(settings: Settings): Pick<RecordingDraft, AudioKey> {
  const { recording } = settings;
  return {
    microphone: recording.microphone ?? true,
    microphone_id: recording.microphone_id ?? null,
    microphone_noise_reduction: recording.microphone_noise_reduction ?? false,
    system_audio: recording.system_audio ?? true,
  };
}

// The audio choices follow the settings when they change elsewhere (tray, dock); the same draft comes
// back when nothing differs.
export function followSettingsAudio(draft: RecordingDraft, settings: Settings): RecordingDraft {
  const audio = settingsAudio(settings);
  return audioKeys.every((key) => draft[key] === audio[key]) ? draft : { ...draft, ...audio };
}

// The audio keys a change from the options panel carries: those are written back to the settings.
export function audioChanges(change: Partial<RecordingDraft>): Partial<Pick<RecordingDraft, AudioKey>> | null {
  const picked: Partial<Pick<RecordingDraft, AudioKey>> = {};
  for (const key of audioKeys) {
    if (key in change) Object.assign(picked, { [key]: change[key] });
  }
  return Object.keys(picked).length > 0 ? picked : null;
}

export interface Capabilities {
  hevc: boolean;
  prores: boolean;
  microphone: boolean;
  systemAudio: boolean;
}

export function capabilities(system: Partial<SystemInfo> | null | undefined): Capabilities {
  return {
    hevc: system?.supports_hevc ?? true,
    prores: system?.supports_prores ?? true,
    microphone: system?.supports_microphone_capture ?? true,
    systemAudio: system?.supports_system_audio ?? false,
  };
}

export function normalizeDraft(draft: RecordingDraft, system: Partial<SystemInfo> | null | undefined): RecordingDraft {
  let { codec, container } = draft;
  if (system) {
    const can = capabilities(system);
    if ((codec === "hevc" && !can.hevc) || (codec === "prores422" && !can.prores)) codec = "h264";
  }
  if (codec === "prores422") container = "mov";
  return codec === draft.codec && container === draft.container ? draft : { ...draft, codec, container };
}

// The host refuses bitrates outside 500–200,000 kbps and keyframe intervals outside 0.5–10 s, so the
// fields say so before Start instead of after it.
export const bitrateRange = { min: 500, max: 200_000 };
export const keyframeRange = { min: 0.5, max: 10 };

export const bitrateDigits = (typed: string) => typed.replace(/[^0-9]/g, "");
export const keyframeDigits = (typed: string) => typed.replace(/[^0-9.]/g, "");

export interface ParsedField {
  valid: boolean;
  value: number | null;
}

export function parseBitrate(text: string): ParsedField {
  const trimmed = text.trim();
  if (trimmed === "") return { valid: true, value: null };
  const value = Math.round(Number(trimmed));
  const valid = Number.isFinite(value) && value >= bitrateRange.min && value <= bitrateRange.max;
  return valid ? { valid, value } : { valid: false, value: null };
}

export function parseKeyframe(text: string): ParsedField {
  const trimmed = text.trim();
  const value = trimmed === "" ? Number.NaN : Number(trimmed);
  const valid = Number.isFinite(value) && value >= keyframeRange.min && value <= keyframeRange.max;
  return valid ? { valid, value } : { valid: false, value: null };
}

function pickEffects(effects: EffectsConfig): JsonObject {
  const { cursor_highlight, click_effects, magnifier, magnifier_zoom, keystrokes, keystrokes_all_keys } = effects;
  return { cursor_highlight, click_effects, magnifier, magnifier_zoom, keystrokes, keystrokes_all_keys };
}

export const advancedOptionsValid = (draft: RecordingDraft) =>
  parseBitrate(draft.bitrateText).valid && parseKeyframe(draft.keyframeText).valid;

const screenSource = (source: CaptureSource) =>
  source.type === "display" || source.type === "window" || source.type === "area";

// `microphoneFound` is false once the list of microphones came back empty: the recording is then
// made without one, and the setting stays as the user left it.
export function buildRecordingConfig(
  source: CaptureSource,
  working: RecordingDraft,
  settingsKeyframe: number | undefined,
  system: Partial<SystemInfo> | null | undefined,
  microphoneFound = true,
): RecordingConfig {
  const draft = normalizeDraft(working, system);
  const can = capabilities(system);
  const camera = source.type === "camera";
  const device = source.type === "device";
  const screen = screenSource(source);
  const microphone = draft.microphone && (can.microphone || camera || device) && microphoneFound;
  const effects = draft.effects;
  const anyEffect = effects.cursor_highlight || effects.click_effects || effects.magnifier || effects.keystrokes;
  return {
    source,
    resolution: draft.resolution,
    fps: draft.fps,
    quality: draft.quality,
    codec: draft.codec,
    container: draft.container,
    bitrate_kbps: parseBitrate(draft.bitrateText).value,
    keyframe_interval_seconds: parseKeyframe(draft.keyframeText).value ?? settingsKeyframe ?? 2,
    system_audio: device ? draft.system_audio : camera ? false : draft.system_audio && can.systemAudio,
    microphone,
    microphone_id: microphone ? draft.microphone_id : null,
    microphone_noise_reduction: draft.microphone_noise_reduction,
    show_cursor: draft.show_cursor,
    title: null,
    // Exactly the six keys: the host refuses unknown fields.
    effects: screen && anyEffect ? pickEffects(effects) : null,
    camera:
      screen && draft.camera_enabled
        ? {
            camera_id: draft.camera_id,
            mirror: draft.camera_mirror,
            position: draft.camera_position,
            shape: draft.camera_shape,
            size: draft.camera_size,
          }
        : null,
  };
}

// The options panel's tabs: Camera and Effects exist only for screen sources. The open tab is
// kept across modes; one the new mode lacks opens General instead of leaving the panel empty.
export type OptionsTab = "general" | "audio" | "camera" | "effects" | "script";

export function optionsTabs(screen: boolean): OptionsTab[] {
  return screen ? ["general", "audio", "camera", "effects", "script"] : ["general", "audio", "script"];
}

export function openOptionsTab(chosen: string, screen: boolean): OptionsTab {
  return optionsTabs(screen).find((tab) => tab === chosen) ?? "general";
}

export const resolutionOptions = [
  { value: "auto", label: "Auto (Native)" },
  { value: "720p", label: "720p" },
  { value: "1080p", label: "1080p" },
  { value: "1440p", label: "1440p" },
  { value: "2160p", label: "2160p (4K)" },
];
export const fpsOptions = [24, 30, 60].map((n) => ({ value: String(n), label: `${n} fps` }));
export const qualityOptions = [
  { value: "low", label: "Low" },
  { value: "medium", label: "Medium" },
  { value: "high", label: "High" },
  { value: "maximum", label: "Maximum" },
];
export const codecLabels: Record<string, string> = { h264: "H.264", hevc: "HEVC (H.265)", prores422: "ProRes 422" };
export const containerLabels: Record<string, string> = { mp4: "MP4", mov: "MOV" };
export const cameraPositionOptions = [
  { value: "top_left", label: "Top Left" },
  { value: "top_right", label: "Top Right" },
  { value: "bottom_left", label: "Bottom Left" },
  { value: "bottom_right", label: "Bottom Right" },
];
export const cameraShapeOptions = [
  { value: "circle", label: "Circle" },
  { value: "rounded_rectangle", label: "Rounded Rectangle" },
  { value: "square", label: "Square" },
];
export const cameraSizeOptions = [
  { value: "small", label: "Small" },
  { value: "medium", label: "Medium" },
  { value: "large", label: "Large" },
];
export const systemDefaultMicrophone = "__system_default__";
export const systemDefaultCamera = "__system_default_camera__";

// The device select's entries: the system default, the listed devices (the default one hinted), and a
// remembered device the arrived list lacks, disabled.
export function deviceOptions(
  devices: readonly { id: string; name: string; is_default: boolean }[] | undefined,
  chosen: string | null,
  defaultValue: string,
  unavailableLabel: string,
) {
  const options: { value: string; label: string; disabled?: boolean; hint?: string }[] = [
    { value: defaultValue, label: "System Default" },
  ];
  if (!devices) return options;
  for (const device of devices) {
    options.push({ value: device.id, label: device.name, hint: device.is_default ? "Default" : undefined });
  }
  if (chosen !== null && !devices.some((device) => device.id === chosen)) {
    options.push({ value: chosen, label: unavailableLabel, disabled: true });
  }
  return options;
}
