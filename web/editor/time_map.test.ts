import { describe, expect, it } from "vitest";

import {
  acceptSilences,
  addCut,
  addSplit,
  cutAt,
  exportedLength,
  keptRanges,
  newSpeedRegion,
  normaliseCuts,
  openProposals,
  segmentAt,
  speedRegionsOverlap,
  tickStep,
  ticks,
  TimeMap,
} from "./time_map";

describe("kept ranges and cuts", () => {
  it.each([
    { cuts: [], kept: [[0, 10]] },
    { cuts: [[2, 4]], kept: [[0, 2], [4, 10]] },
    { cuts: [[3, 5], [1, 2]], kept: [[0, 1], [2, 3], [5, 10]] },
    { cuts: [[-1, 0.0004]], kept: [[0.0004, 10]] },
    { cuts: [[0, 10]], kept: [] },
    { cuts: [[9.9996, 12]], kept: [[0, 9.9996]] },
  ])("keeps $kept around $cuts", ({ cuts, kept }) => {
    const ranges = keptRanges(0, 10, cuts.map(([start, end]) => ({ start: start!, end: end! })));
    expect(ranges.map((range) => [range.start, range.end])).toEqual(kept);
  });

  it("normalises: clips, drops slivers, sorts and merges touching cuts", () => {
    expect(
      normaliseCuts(
        [
          { start: 5, end: 6 },
          { start: -2, end: 1 },
          { start: 6 + 1e-7, end: 7 },
          { start: 8, end: 8.005 },
          { start: 9.5, end: 12 },
        ],
        0,
        10,
      ),
    ).toEqual([
      { start: 0, end: 1 },
      { start: 5, end: 7 },
      { start: 9.5, end: 10 },
    ]);
  });

  it.each([
    { t: 0.14, splits: [], result: null },
    { t: 0.2, splits: [], result: [0.2] },
    { t: 9.85, splits: [], result: null },
    { t: 4.1, splits: [4.2], result: null },
    { t: 1.15, splits: [1.4], result: [1.2, 1.4] },
    { t: 2.04, splits: [4], result: [2, 4] },
  ])("splits at $t with $splits: $result", ({ t, splits, result }) => {
    expect(addSplit(0, 10, splits, t)).toEqual(result);
  });

  it("finds the segment around a time, the first before the trim and the last after it", () => {
    expect(segmentAt(1, 9, [3, 6, 12], 4)).toEqual({ start: 3, end: 6 });
    expect(segmentAt(1, 9, [3, 6], 0)).toEqual({ start: 1, end: 3 });
    expect(segmentAt(1, 9, [3, 6], 9.5)).toEqual({ start: 6, end: 9 });
  });

  it("refuses a cut that leaves under half a second and merges a cut that touches another", () => {
    expect(addCut(0, 0.8, [], { start: 0, end: 0.8 })).toBeNull();
    expect(addCut(0, 10, [{ start: 2, end: 4 }], { start: 4, end: 6 })).toEqual([{ start: 2, end: 6 }]);
    expect(acceptSilences(0, 1, [], [{ start: 0.1, end: 0.7 }])).toBeNull();
  });

  it("proposes silences that reach the trim and that no single cut covers", () => {
    const silences = [
      { start: 0, end: 1 },
      { start: 2, end: 3 },
      { start: 4, end: 6 },
      { start: 9, end: 11 },
    ];
    const cuts = [
      { start: 2, end: 3 },
      { start: 4, end: 5 },
    ];
    expect(openProposals(1, 10, cuts, silences)).toEqual([
      { start: 4, end: 6 },
      { start: 9, end: 11 },
    ]);
    expect(cutAt(cuts, 3)).toBeUndefined();
    expect(cutAt(cuts, 2)).toEqual({ start: 2, end: 3 });
  });
});

describe("speed regions", () => {
  it.each([
    { t: 1.04, regions: [], result: { start: 1, end: 4, speed: 2 } },
    { t: 1, regions: [{ start: 2.5, end: 3, speed: 2 }], result: { start: 1, end: 2.5, speed: 2 } },
    { t: 2.6, regions: [{ start: 2.5, end: 3, speed: 2 }], result: null },
    { t: 9.9, regions: [], result: null },
    { t: 9.8, regions: [], result: { start: 9.8, end: 10, speed: 2 } },
  ])("a new region at $t", ({ t, regions, result }) => {
    expect(newSpeedRegion(t, 10, regions)).toEqual(result);
  });

  it("detects overlaps whatever the order", () => {
    expect(speedRegionsOverlap([{ start: 3, end: 5, speed: 2 }, { start: 1, end: 3.5, speed: 2 }])).toBe(true);
    expect(speedRegionsOverlap([{ start: 3, end: 5, speed: 2 }, { start: 1, end: 3, speed: 2 }])).toBe(false);
  });
});

describe("time map", () => {
  it.each([
    { name: "plain", cuts: [], speed: 1, regions: [], length: 10 },
    { name: "speed 2", cuts: [], speed: 2, regions: [], length: 5 },
    { name: "2x over half", cuts: [], speed: 1, regions: [{ start: 5, end: 10, speed: 2 }], length: 7.5 },
    { name: "cut of 2 s", cuts: [{ start: 2, end: 4 }], speed: 1, regions: [], length: 8 },
    { name: "zero speed counts as 1", cuts: [], speed: 0, regions: [{ start: 0, end: 5, speed: 0 }], length: 10 },
  ])("$name lasts $length s", ({ cuts, speed, regions, length }) => {
    expect(exportedLength(0, 10, cuts, speed, regions)).toBeCloseTo(length, 9);
  });

  const map = new TimeMap(
    keptRanges(0, 10, [{ start: 2, end: 4 }]),
    [{ start: 6, end: 8, speed: 2 }],
    1,
  );

  it("maps both ways across a cut and a region", () => {
    expect(map.outputTime(1)).toBe(1);
    expect(map.outputTime(3)).toBeNull();
    expect(map.outputTime(4)).toBe(2);
    expect(map.outputTime(7)).toBe(4.5);
    expect(map.outputTime(9)).toBe(6);
    expect(map.sourceTime(4.5)).toBe(7);
    expect(map.sourceTime(2)).toBe(2);
    expect(map.sourceTime(100)).toBeNull();
    expect(map.duration).toBe(7);
  });

  it("joins only where the source jumps, not at speed changes", () => {
    expect(map.joins).toEqual([2]);
  });

  it("maps an interval that spans a cut", () => {
    expect(map.outputInterval(1, 5)).toEqual([1, 3]);
    expect(map.outputInterval(2.5, 3.5)).toBeNull();
  });
});

describe("timeline ticks", () => {
  it.each([
    { width: 900, span: 180, step: 15 },
    { width: 0, span: 1, step: 3600 },
    { width: 900, span: 1, step: 0.5 },
    { width: 100, span: 100000, step: 3600 },
  ])("$span s on $width px ticks every $step s", ({ width, span, step }) => {
    expect(tickStep(width, span)).toBe(step);
  });

  it("stands ticks from 0 to the span", () => {
    expect(ticks(1.2, 0.5)).toEqual([0, 0.5, 1]);
    expect(ticks(30, 15)).toEqual([0, 15, 30]);
  });
});
