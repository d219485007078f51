// How the screenshots library words its list and its notices.

import { formatBytes, formatDimensions } from "../data/format";
import type { Screenshot } from "../data/types";
import { countText, totalBytes } from "../library/library_view";

export function screenshotsSubtitle(list: readonly Screenshot[] | undefined, filter: string, failed: boolean): string {
  if (list) return `${countText(list.length, filter !== "" ? "result" : "screenshot")} · ${formatBytes(totalBytes(list))}`;
  return failed ? "Couldn't load screenshots" : "Loading…";
}

export const screenshotFacts = (shot: Screenshot) =>
  `${formatDimensions(shot.width, shot.height)} • ${shot.format.toUpperCase()} • ${formatBytes(shot.file_size)}`;

// The first line of recognised text, cut to 60 characters.
export const copiedTextDescription = (text: string) => (text.split(/\r\n|\r|\n/)[0] ?? "").slice(0, 60);

// Screenshots carry no change time; the picture's byte size and dimensions change whenever an
// annotation is saved into it, so they version its address and a rewritten file loads afresh.
export const screenshotVersion = (shot: Screenshot) => `${shot.file_size}-${shot.width}x${shot.height}`;
