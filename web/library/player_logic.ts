// The video player's rules that do not need a media element: errors, seeking, volume and keys.

export function mediaErrorMessage(code: number | null): string {
  switch (code) {
    case null:
      return "No video file is available.";
    case 1:
      return "Playback was aborted.";
    case 2:
      return "A file error interrupted playback.";
    case 3:
      return "The video couldn't be decoded. The file may be damaged or use an unsupported codec.";
    case 4:
      return "The file couldn't be loaded. It may have been moved or deleted.";
    default:
      return "The video couldn't be played.";
  }
}

// The media's own duration when it is a finite positive number, else the fallback, else 0.
export function playerDuration(mediaDuration: number, fallback: number | undefined): number {
  if (Number.isFinite(mediaDuration) && mediaDuration > 0) return mediaDuration;
  return fallback !== undefined && Number.isFinite(fallback) && fallback > 0 ? fallback : 0;
}

// A seek target clamped to the media's duration when that is known.
export function clampSeek(seconds: number, mediaDuration: number): number {
  const limit = Number.isFinite(mediaDuration) && mediaDuration > 0 ? mediaDuration : Math.max(seconds, 0);
  return Math.min(limit, Math.max(0, seconds));
}

export interface VolumeState {
  volume: number;
  muted: boolean;
}

export function setVolume(value: number): VolumeState {
  const volume = Math.min(1, Math.max(0, Number.isFinite(value) ? value : 0));
  return { volume, muted: volume === 0 };
}

export function toggleMute({ volume, muted }: VolumeState): VolumeState {
  if (muted || volume === 0) return { volume: volume === 0 ? 0.5 : volume, muted: false };
  return { volume, muted: true };
}

export type PlayerKeyAction = "toggle" | "back" | "forward" | "mute" | "fullscreen";

export interface PlayerKeyPress {
  key: string;
  metaKey: boolean;
  ctrlKey: boolean;
  altKey: boolean;
  defaultPrevented: boolean;
}

// What the pressed key's target is, as far as the player's keys care.
export interface PlayerKeyTarget {
  // Editable, or inside an input, text area, select, slider, menu, list box, option, dialog, tab
  // list, radio group or combo box: those keep their keys.
  keepsKeys: boolean;
  // A button or a link other than the player region itself keeps its own Space.
  buttonOrLink: boolean;
}

export function playerKeyAction(press: PlayerKeyPress, target: PlayerKeyTarget): PlayerKeyAction | null {
  if (press.metaKey || press.ctrlKey || press.altKey || press.defaultPrevented || target.keepsKeys) return null;
  switch (press.key) {
    case " ":
      return target.buttonOrLink ? null : "toggle";
    case "k":
      return "toggle";
    case "ArrowLeft":
      return "back";
    case "ArrowRight":
      return "forward";
    case "m":
      return "mute";
    case "f":
      return "fullscreen";
    default:
      return null;
  }
}

export const keepsKeysSelector = [
  "input",
  "textarea",
  "select",
  "[contenteditable]:not([contenteditable='false'])",
  ...["slider", "menu", "menuitem", "listbox", "option", "dialog", "tablist", "radiogroup", "combobox"].map(
    (role) => `[role="${role}"]`,
  ),
].join(",");
