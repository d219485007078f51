// The recording's key labels as the export draws them at a time: each label shows its latest step for
// 1.6 s, fading over the last 0.3 s, and at most the three newest stand on screen.

import type { KeystrokeLabel } from "../data/types";
import { lastAtOrBefore } from "./sorted_search";

export interface Pill {
  id: KeystrokeLabel["id"];
  text: string;
  opacity: number;
}

const shownFor = 1.6;
const fadeFrom = 1.3;
const kept = 3;

export interface PillIndex {
  labels: readonly KeystrokeLabel[];
  // For each label, the latest time any label up to it can still be on screen: labels past which t
  // has gone are never looked at again.
  reach: number[];
}

export function pillIndex(labels: readonly KeystrokeLabel[], hidden: readonly KeystrokeLabel["id"][]): PillIndex {
  const left = new Set(hidden);
  const shown = labels.filter((label) => !left.has(label.id));
  const reach: number[] = [];
  let latest = -Infinity;
  for (const label of shown) {
    const lastStep = label.steps.reduce((last, step) => Math.max(last, step.t), -Infinity);
    latest = Math.max(latest, lastStep + shownFor);
    reach.push(latest);
  }
  return { labels: shown, reach };
}

// Labels come sorted by start (the host sorts them), so the newest that can show is found by a binary
// search, and the walk back stops once no earlier label can still be on screen.
export function pillsAt(index: PillIndex, t: number): Pill[] {
  const { labels, reach } = index;
  const pills: Pill[] = [];
  for (let i = lastAtOrBefore(labels, t, (label) => label.start); i >= 0 && reach[i]! >= t && pills.length < kept; i -= 1) {
    const label = labels[i]!;
    let step: KeystrokeLabel["steps"][number] | undefined;
    for (const candidate of label.steps) if (candidate.t <= t) step = candidate;
    if (!step) continue;
    const age = t - step.t;
    if (age > shownFor) continue;
    pills.push({ id: label.id, text: step.text, opacity: age > fadeFrom ? (shownFor - age) / (shownFor - fadeFrom) : 1 });
  }
  return pills.reverse();
}

// Sizes of the pills for a picture `height` pixels high, in those pixels.
export function pillSizes(height: number) {
  const font = Math.max(18, 0.038 * height);
  const pill = Math.ceil(1.25 * font + 0.9 * font);
  return { font, pill, side: 0.75 * font, corner: 0.28 * pill, bottom: 0.07 * height, gap: 0.012 * height };
}
