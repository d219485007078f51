import { describe, expect, it } from "vitest";

import type { MusicTrack } from "./edit";
import { musicGainAt } from "./music";
import { duckGain, speechStretches, volumeAt } from "./preview_sound";
import { keptRanges, TimeMap } from "./time_map";

const fades = { fade_in: 0, fade_out: 0, cut_fade: 0 };

describe("the recording's sound in the preview", () => {
  it.each([
    { name: "plain volume", t: 5, volume: 0.8, fades, joins: [], gain: 0.8 },
    { name: "a quarter into a 2 s fade in", t: 0.5, volume: 1, fades: { ...fades, fade_in: 2 }, joins: [], gain: 0.25 },
    { name: "half out of a 2 s fade out", t: 19, volume: 0.5, fades: { ...fades, fade_out: 2 }, joins: [], gain: 0.25 },
    { name: "half a smooth cut before a join", t: 9.99, volume: 1, fades: { ...fades, cut_fade: 0.02 }, joins: [10], gain: 0.5 },
    { name: "silent right on a join", t: 10, volume: 1, fades: { ...fades, cut_fade: 0.02 }, joins: [10], gain: 0 },
    { name: "a join further away than the smooth cut", t: 9.9, volume: 1, fades: { ...fades, cut_fade: 0.02 }, joins: [10], gain: 1 },
    { name: "a volume above 1", t: 5, volume: 3, fades, joins: [], gain: 1 },
    { name: "a volume that is not a number", t: 5, volume: Number.NaN, fades, joins: [], gain: 0 },
  ])("$name", ({ t, volume, fades: f, joins, gain }) => {
    expect(volumeAt(t, 20, volume, f, joins)).toBeCloseTo(gain);
  });
});

describe("speech stretches", () => {
  const map = (cuts: { start: number; end: number }[] = [], speed = 1) => new TimeMap(keptRanges(0, 20, cuts), [], speed);
  const levels = (loud: number[], count = 80) => Array.from({ length: count }, (_, i) => (loud.includes(i) ? -10 : -60));

  it.each([
    { name: "one loud window", loud: [20], cuts: [], speed: 1, stretches: [[5, 5.25]] },
    { name: "two windows 0.25 s apart merge", loud: [20, 22], cuts: [], speed: 1, stretches: [[5, 5.75]] },
    { name: "two windows 0.5 s apart stay apart", loud: [20, 23], cuts: [], speed: 1, stretches: [[5, 5.25], [5.75, 6]] },
    { name: "a window inside a cut is dropped", loud: [8, 20], cuts: [{ start: 1.5, end: 3 }], speed: 1, stretches: [[3.5, 3.75]] },
    { name: "windows either side of a cut meet", loud: [5, 12], cuts: [{ start: 1.5, end: 3 }], speed: 1, stretches: [[1.25, 1.75]] },
    { name: "double speed halves the times", loud: [20], cuts: [], speed: 2, stretches: [[2.5, 2.625]] },
    { name: "a window past the trim end is dropped", loud: [79, 85], cuts: [], speed: 1, stretches: [[19.75, 20]] },
  ])("$name", ({ loud, cuts, speed, stretches }) => {
    const found = speechStretches(levels(loud, 100), 0.25, -35, map(cuts, speed));
    expect(found.length).toBe(stretches.length);
    found.forEach(([a, b], i) => {
      expect(a).toBeCloseTo(stretches[i]![0]!);
      expect(b).toBeCloseTo(stretches[i]![1]!);
    });
  });

  it("finds nothing with no window length or nothing louder than the threshold", () => {
    expect(speechStretches(levels([3]), 0, -35, map())).toEqual([]);
    expect(speechStretches(levels([]), 0.25, -35, map())).toEqual([]);
  });
});

describe("ducking the music", () => {
  const stretches = [[5, 6] as const, [20, 21] as const];
  it.each([
    { t: 4, gain: 1 },
    { t: 4.96, gain: 0.65 },
    { t: 5.5, gain: 0.3 },
    { t: 6.2, gain: 0.65 },
    { t: 6.5, gain: 1 },
    { t: 19.96, gain: 0.65 },
  ])("at $t s the music is at $gain", ({ t, gain }) => {
    expect(duckGain(t, stretches, 0.7)).toBeCloseTo(gain);
  });

  it("takes the lowest of two stretches whose fall and rise overlap", () => {
    // Rising out of the first (0.35 s after it) while falling into the next (0.04 s before it).
    expect(duckGain(1.35, [[0, 1], [1.39, 2]], 1)).toBeCloseTo(0.5);
  });

  it("lowers the music's own gain only when it ducks", () => {
    const music: MusicTrack = { path: "m", name: "m", duration: 60, volume: 0.5, fade_in: 0, fade_out: 0, repeat: true, offset: 0, duck: { amount: 0.7, threshold_db: -35 } };
    expect(musicGainAt(5.5, 30, music, stretches)).toBeCloseTo(0.15);
    expect(musicGainAt(5.5, 30, { ...music, duck: null }, stretches)).toBeCloseTo(0.5);
    expect(musicGainAt(31, 30, music, stretches)).toBe(0);
  });
});
