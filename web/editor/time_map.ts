// The time rules of an edit: which stretches of the recording remain after trim and cuts, how split
// points divide them, and the map between recording time and exported time under speed changes.

import type { TimeRange } from "../data/types";

export interface SpeedRegion {
  start: number;
  end: number;
  speed: number;
}

export const round1 = (value: number) => Math.round(value * 10) / 10;
const epsilon = 1e-6;
const minimumKept = 0.5;
const minimumSplitGap = 0.2;

export function keptRanges(start: number, end: number, cuts: readonly TimeRange[]): TimeRange[] {
  const kept: TimeRange[] = [];
  let position = start;
  for (const cut of [...cuts].sort((a, b) => a.start - b.start)) {
    if (cut.end <= position || cut.start >= end) continue;
    if (cut.start > position) kept.push({ start: position, end: Math.min(cut.start, end) });
    position = Math.max(position, cut.end);
  }
  if (position < end) kept.push({ start: position, end });
  return kept.filter((range) => range.end - range.start > 0.0005);
}

export function keptLength(start: number, end: number, cuts: readonly TimeRange[]): number {
  return keptRanges(start, end, cuts).reduce((total, range) => total + range.end - range.start, 0);
}

export function normaliseCuts(cuts: readonly TimeRange[], start: number, end: number): TimeRange[] {
  const clipped = cuts
    .map((cut) => ({ start: Math.max(start, cut.start), end: Math.min(end, cut.end) }))
    .filter((cut) => cut.end - cut.start > 0.01)
    .sort((a, b) => a.start - b.start);
  const merged: TimeRange[] = [];
  for (const cut of clipped) {
    const last = merged[merged.length - 1];
    if (last && cut.start <= last.end + epsilon) {
      merged[merged.length - 1] = { start: last.start, end: Math.max(last.end, cut.end) };
    } else {
      merged.push(cut);
    }
  }
  return merged;
}

export function segmentAt(start: number, end: number, splits: readonly number[], t: number): TimeRange {
  const inside = splits.filter((split) => split > start && split < end).sort((a, b) => a - b);
  let segmentStart = start;
  let segmentEnd = end;
  for (const split of inside) {
    if (split <= t) {
      segmentStart = split;
    } else {
      segmentEnd = split;
      break;
    }
  }
  return { start: segmentStart, end: segmentEnd };
}

export function addSplit(start: number, end: number, splits: readonly number[], t: number): number[] | null {
  const point = round1(t);
  // Tenths do not add up exactly in binary: 1.2 - 1 is 0.19999999999999996.
  const tooClose = (gap: number) => gap < minimumSplitGap - 1e-9;
  if (tooClose(point - start) || tooClose(end - point)) return null;
  if (splits.some((split) => tooClose(Math.abs(split - point)))) return null;
  return [...splits, point].sort((a, b) => a - b);
}

export function addCut(start: number, end: number, cuts: readonly TimeRange[], range: TimeRange): TimeRange[] | null {
  return acceptSilences(start, end, cuts, [range]);
}

export function acceptSilences(
  start: number,
  end: number,
  cuts: readonly TimeRange[],
  silences: readonly TimeRange[],
): TimeRange[] | null {
  const next = normaliseCuts([...cuts, ...silences], start, end);
  return keptLength(start, end, next) < minimumKept ? null : next;
}

export function openProposals(
  start: number,
  end: number,
  cuts: readonly TimeRange[],
  silences: readonly TimeRange[],
): TimeRange[] {
  return silences.filter(
    (silence) =>
      silence.end > start &&
      silence.start < end &&
      !cuts.some((cut) => cut.start <= silence.start + epsilon && cut.end >= silence.end - epsilon),
  );
}

export function cutAt(cuts: readonly TimeRange[], t: number): TimeRange | undefined {
  return cuts.find((cut) => cut.start <= t && t < cut.end);
}

export function newSpeedRegion(t: number, trimEnd: number, regions: readonly SpeedRegion[]): SpeedRegion | null {
  const start = round1(t);
  if (regions.some((region) => region.start <= start && start < region.end)) return null;
  const nextStart = regions
    .filter((region) => region.start > start)
    .reduce((earliest, region) => Math.min(earliest, region.start), Infinity);
  const end = round1(Math.min(trimEnd, nextStart, start + 3));
  if (end - start < minimumSplitGap - epsilon) return null;
  return { start, end, speed: 2 };
}

export function speedAt(regions: readonly SpeedRegion[], t: number): number {
  return regions.find((region) => region.start <= t && t < region.end)?.speed ?? 1;
}

export function speedRegionsOverlap(regions: readonly SpeedRegion[]): boolean {
  const sorted = [...regions].sort((a, b) => a.start - b.start);
  return sorted.some((region, index) => index > 0 && region.start < sorted[index - 1]!.end - epsilon);
}

export interface TimePiece {
  sourceStart: number;
  sourceEnd: number;
  outStart: number;
  rate: number;
}

const pieceLength = (piece: TimePiece) => (piece.sourceEnd - piece.sourceStart) / piece.rate;

export class TimeMap {
  readonly pieces: readonly TimePiece[];

  constructor(kept: readonly TimeRange[], regions: readonly SpeedRegion[], speed: number) {
    const base = speed > 0 ? speed : 1;
    const usable = regions.filter((region) => region.end > region.start && region.speed > 0);
    usable.sort((a, b) => a.start - b.start);
    const pieces: TimePiece[] = [];
    let out = 0;
    const push = (sourceStart: number, sourceEnd: number, rate: number) => {
      if (sourceEnd - sourceStart <= 1e-9) return;
      pieces.push({ sourceStart, sourceEnd, outStart: out, rate });
      out += (sourceEnd - sourceStart) / rate;
    };
    for (const range of kept) {
      let position = range.start;
      for (const region of usable) {
        if (region.end <= position || region.start >= range.end) continue;
        if (region.start > position) push(position, region.start, base);
        const stop = Math.min(region.end, range.end);
        push(Math.max(position, region.start), stop, base * region.speed);
        position = stop;
      }
      if (position < range.end) push(position, range.end, base);
    }
    this.pieces = pieces;
  }

  get duration(): number {
    const last = this.pieces[this.pieces.length - 1];
    return last ? last.outStart + pieceLength(last) : 0;
  }

  outputTime(t: number): number | null {
    const piece = this.pieces.find((candidate) => candidate.sourceStart <= t && t <= candidate.sourceEnd);
    return piece ? piece.outStart + (t - piece.sourceStart) / piece.rate : null;
  }

  sourceTime(time: number): number | null {
    const piece = this.pieces.find(
      (candidate) => candidate.outStart <= time && time <= candidate.outStart + pieceLength(candidate),
    );
    return piece ? piece.sourceStart + (time - piece.outStart) * piece.rate : null;
  }

  get joins(): number[] {
    const joins: number[] = [];
    for (let index = 1; index < this.pieces.length; index += 1) {
      const before = this.pieces[index - 1]!;
      const after = this.pieces[index]!;
      if (Math.abs(after.sourceStart - before.sourceEnd) > 1e-9) joins.push(after.outStart);
    }
    return joins;
  }

  outputInterval(a: number, b: number): [number, number] | null {
    let first: number | null = null;
    let last: number | null = null;
    for (const piece of this.pieces) {
      const from = Math.max(a, piece.sourceStart);
      const to = Math.min(b, piece.sourceEnd);
      if (to <= from) continue;
      if (first === null) first = piece.outStart + (from - piece.sourceStart) / piece.rate;
      last = piece.outStart + (to - piece.sourceStart) / piece.rate;
    }
    return first !== null && last !== null && last > first ? [first, last] : null;
  }
}

export function exportedLength(
  start: number,
  end: number,
  cuts: readonly TimeRange[],
  speed: number,
  regions: readonly SpeedRegion[],
): number {
  return new TimeMap(keptRanges(start, end, cuts), regions, speed).duration;
}

const tickSteps = [0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600];

// The first step at least 72 pixels wide on a track of `width` pixels spanning `span` seconds.
export function tickStep(width: number, span: number): number {
  if (!(width > 0)) return 3600;
  return tickSteps.find((step) => (step * width) / span >= 72) ?? 3600;
}

export function ticks(span: number, step: number): number[] {
  const values: number[] = [];
  for (let index = 0; index * step <= span + epsilon; index += 1) {
    values.push(Math.round(index * step * 100) / 100);
  }
  return values;
}
