// What the settings' text fields accept: the host's own ranges, refused in the field with its words
// before a write could be rolled back.

import { bitrateRange, keyframeRange } from "../recorder/recording_config";

export function bitrateError(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  if (!/^\d+$/.test(trimmed)) return "Enter a whole number of kbps.";
  const value = Number(trimmed);
  if (value < bitrateRange.min || value > bitrateRange.max) return "Bitrate must be between 500 and 200,000 kbps.";
  return null;
}

export function keyframeError(text: string): string | null {
  const trimmed = text.trim();
  const value = Number(trimmed);
  if (trimmed === "" || !Number.isFinite(value) || value <= 0) return "Enter a number of seconds.";
  if (value < keyframeRange.min || value > keyframeRange.max) return "Keyframe interval must be between 0.5 and 10 seconds.";
  return null;
}

export function templateError(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return "Enter a file name.";
  if (/[/:]/.test(trimmed)) return "File names can't contain “/” or “:”.";
  if ([...trimmed].length > 120) return "The file name template must be 1–120 characters.";
  return null;
}
