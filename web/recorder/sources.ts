// What the recorder can record: the five modes, the source a mode and the user's choices make, and
// how a source, a rectangle and a window list are written for the user.

import type { SourceDraft } from "../data/stores";
import type { Camera, CaptureSource, CaptureWindow, Display, Rect, ScreenDeviceList } from "../data/types";

export type RecorderMode = "screen" | "window" | "area" | "camera" | "device";

export interface ModeInfo {
  title: string;
  subtitle: string;
  section: string;
  tone: "blue" | "neutral";
}

export const modeInfo: Record<RecorderMode, ModeInfo> = {
  screen: { title: "Record Screen", subtitle: "Capture an entire display.", section: "Display", tone: "blue" },
  window: {
    title: "Record Window",
    subtitle: "Capture a single app window, even when it moves.",
    section: "Window",
    tone: "blue",
  },
  area: { title: "Record Area", subtitle: "Capture a region of your screen.", section: "Area", tone: "neutral" },
  camera: {
    title: "Record Camera",
    subtitle: "Record yourself with a connected camera.",
    section: "Camera",
    tone: "neutral",
  },
  device: {
    title: "Record Capture Device",
    subtitle: "Record the picture of a video capture device connected to this computer.",
    section: "Device",
    tone: "neutral",
  },
};

export const isScreenMode = (mode: RecorderMode) => mode === "screen" || mode === "window" || mode === "area";

export interface SourceLists {
  displays?: readonly Display[];
  windows?: readonly CaptureWindow[];
  cameras?: readonly Camera[];
  devices?: ScreenDeviceList["devices"];
}

// The device the picker shows as chosen: the remembered one when listed, else the first.
export function chosenDevice(devices: ScreenDeviceList["devices"] | undefined, deviceId: string | null) {
  if (!devices || devices.length === 0) return null;
  return devices.find((device) => device.id === deviceId) ?? devices[0];
}

// The camera the picker shows as chosen: a remembered camera that the arrived list lacks is the default.
export function chosenCameraId(cameras: readonly Camera[] | undefined, cameraId: string | null): string | null {
  if (cameraId === null || !cameras) return cameraId;
  return cameras.some((camera) => camera.id === cameraId) ? cameraId : null;
}

export function deriveSource(mode: RecorderMode, draft: SourceDraft, lists: SourceLists): CaptureSource | null {
  const hasDisplay = (id: number) => lists.displays?.some((display) => display.id === id) ?? false;
  switch (mode) {
    case "screen":
      return draft.display_id !== null && hasDisplay(draft.display_id)
        ? { type: "display", display_id: draft.display_id }
        : null;
    case "window":
      return draft.window_id !== null && lists.windows?.some((window) => window.id === draft.window_id)
        ? { type: "window", window_id: draft.window_id }
        : null;
    case "area":
      return draft.area && hasDisplay(draft.area.display_id)
        ? { type: "area", display_id: draft.area.display_id, rect: draft.area.rect }
        : null;
    case "camera":
      // No camera to record: the list says so, and Start waits for one.
      if (lists.cameras?.length === 0) return null;
      return { type: "camera", camera_id: chosenCameraId(lists.cameras, draft.camera_id) };
    case "device": {
      const device = chosenDevice(lists.devices, draft.device_id);
      return device ? { type: "device", device_id: device.id } : null;
    }
  }
}

// The display to choose when a list arrives: the main one (else the first) whenever the remembered
// display is missing; null when the choice stands or there is nothing to choose.
export function defaultDisplayId(displays: readonly Display[] | undefined, current: number | null): number | null {
  if (!displays || displays.length === 0) return null;
  if (current !== null && displays.some((display) => display.id === current)) return null;
  return (displays.find((display) => display.is_main) ?? displays[0]).id;
}

export function formatRect(rect: Rect): string {
  const r = Math.round;
  return `${r(rect.width)} × ${r(rect.height)} at ${r(rect.x)}, ${r(rect.y)}`;
}

// A rect inside the display's own size is already display-local; otherwise it is global and the
// display's origin is taken off.
export function toDisplayLocalRect(rect: Rect, display: Display): Rect {
  const { frame } = display;
  const inside =
    rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= frame.width + 1 && rect.y + rect.height <= frame.height + 1;
  return inside ? rect : { ...rect, x: rect.x - frame.x, y: rect.y - frame.y };
}

// Where an area sits in a preview of its display, as clamped percentages.
export function areaOverlayPercent(rect: Rect, display: Display): Rect | null {
  const { frame } = display;
  if (!(frame.width > 0 && frame.height > 0)) return null;
  const local = toDisplayLocalRect(rect, display);
  const clamp = (value: number) => Math.min(100, Math.max(0, value));
  return {
    x: clamp((local.x / frame.width) * 100),
    y: clamp((local.y / frame.height) * 100),
    width: clamp((local.width / frame.width) * 100),
    height: clamp((local.height / frame.height) * 100),
  };
}

export function describeSource(
  source: CaptureSource | null | undefined,
  displays: readonly Display[] | undefined,
  windows: readonly CaptureWindow[] | undefined,
): string {
  if (!source) return "Unknown source";
  switch (source.type) {
    case "display":
      return displays?.find((display) => display.id === source.display_id)?.name ?? "Display";
    case "window": {
      const window = windows?.find((candidate) => candidate.id === source.window_id);
      if (!window) return "Window";
      return window.title === "" ? window.app_name : `${window.app_name} — ${window.title}`;
    }
    case "camera":
      return "Camera";
    case "device":
      return "Capture device";
    case "area": {
      const size = `${Math.round(source.rect.width)} × ${Math.round(source.rect.height)} area`;
      const display = displays?.find((candidate) => candidate.id === source.display_id);
      return display ? `${size} on ${display.name}` : size;
    }
  }
}

export function displayFacts(display: Display): string {
  const size = `${display.pixel_width} × ${display.pixel_height}`;
  return display.refresh_rate > 0 ? `${size} · ${Math.round(display.refresh_rate)} Hz` : size;
}

export const cameraKindLabels: Record<Camera["kind"], string> = {
  built_in: "Built-in",
  external: "External",
  continuity: "Capture Device",
};

export const deviceStatusHeadings: Record<ScreenDeviceList["status"], string> = {
  ready: "Choose a device",
  needs_trust: "Allow access to the capture device",
  not_found: "Connect a capture device",
  searching: "Looking for your device…",
  unavailable: "Devices can't be seen right now",
};

export const aspectRatios = ["free", "16:9", "4:3", "1:1", "9:16"] as const;
export const aspectRatioLabel = (value: string) => (value === "free" ? "Free" : value);
