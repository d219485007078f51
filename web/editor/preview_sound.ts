// How loud the preview plays: the recording's own sound with its volume, fades and smooth cuts, and the
// stretches of speech the music is lowered under. Times are of the exported video.

import type { AudioFades } from "./edit_types";
import { lastAtOrBefore } from "./sorted_search";
import type { TimeMap } from "./time_map";

export type Stretch = readonly [number, number];

const clamp01 = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0);

export function volumeAt(t: number, duration: number, volume: number, fades: AudioFades, joins: readonly number[]): number {
  let gain = clamp01(volume);
  if (fades.fade_in > 0 && t < fades.fade_in) gain *= clamp01(t / fades.fade_in);
  if (fades.fade_out > 0 && t > duration - fades.fade_out) gain *= clamp01((duration - t) / fades.fade_out);
  if (fades.cut_fade > 0) {
    for (const join of joins) {
      const distance = Math.abs(t - join);
      if (distance < fades.cut_fade) gain *= distance / fades.cut_fade;
    }
  }
  return clamp01(gain);
}

const mergeGap = 0.3;

// The windows louder than the threshold, in exported time, merged across short gaps. Windows and the
// map's pieces both run forward through the recording, so one sweep maps them all.
export function speechStretches(levels: readonly number[], window: number, threshold: number, map: TimeMap): Stretch[] {
  if (!(window > 0)) return [];
  const pieces = map.pieces;
  const stretches: [number, number][] = [];
  let first = 0;
  for (let index = 0; index < levels.length; index += 1) {
    if (!(levels[index]! > threshold)) continue;
    const a = index * window;
    const b = a + window;
    while (first < pieces.length && pieces[first]!.sourceEnd <= a) first += 1;
    let from: number | null = null;
    let to: number | null = null;
    for (let p = first; p < pieces.length && pieces[p]!.sourceStart < b; p += 1) {
      const piece = pieces[p]!;
      const start = Math.max(a, piece.sourceStart);
      const end = Math.min(b, piece.sourceEnd);
      if (end <= start) continue;
      if (from === null) from = piece.outStart + (start - piece.sourceStart) / piece.rate;
      to = piece.outStart + (end - piece.sourceStart) / piece.rate;
    }
    if (from === null || to === null || !(to > from)) continue;
    const last = stretches[stretches.length - 1];
    if (last && from - last[1] <= mergeGap) last[1] = Math.max(last[1], to);
    else stretches.push([from, to]);
  }
  return stretches;
}

const fallBefore = 0.08;
const riseAfter = 0.4;

// The music's gain under the voice at a time: the floor inside a stretch, a quick fall into it and a
// slower rise out of it. A binary search finds the stretches near t, since this runs every frame.
export function duckGain(t: number, stretches: readonly Stretch[], amount: number): number {
  const floor = 1 - clamp01(amount);
  const found = lastAtOrBefore(stretches, t + fallBefore, (stretch) => stretch[0]);
  let gain = 1;
  // Stretches are sorted and apart, so their ends rise with them: walk back while one still reaches t.
  for (let index = found; index >= 0 && stretches[index]![1] + riseAfter >= t; index -= 1) {
    const [a, b] = stretches[index]!;
    let value = 1;
    if (t >= a && t <= b) value = floor;
    else if (t < a) value = 1 - ((t - (a - fallBefore)) / fallBefore) * (1 - floor);
    else value = floor + ((t - b) / riseAfter) * (1 - floor);
    gain = Math.min(gain, value);
  }
  return gain;
}
