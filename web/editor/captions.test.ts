import { describe, expect, it } from "vitest";

import { addCaption, captionAt, emptyTrack, mergeCaption, retimeCaption, splitCaption, transcriptInput } from "./captions";
import type { CaptionTrack } from "./edit";

const track = (segments: [number, number, string][]): CaptionTrack => ({
  ...emptyTrack("en-US"),
  segments: segments.map(([start, end, text], index) => ({ id: `s${index}`, start, end, text })),
});

describe("caption operations", () => {
  it.each([
    { t: 2.75, first: "one two three", second: "four" },
    { t: 2.05 + 0.2, first: "one", second: "two three four" },
  ])("splits four words at $t", ({ t, first, second }) => {
    const split = splitCaption(track([[2, 3, "one two three four"]]), "s0", t);
    expect(split?.segments.map((segment) => segment.text)).toEqual([first, second]);
  });

  it("refuses to split one word, or too near an end", () => {
    expect(splitCaption(track([[2, 3, "one"]]), "s0", 2.5)).toBeNull();
    expect(splitCaption(track([[2, 3, "one two"]]), "s0", 2.1)).toBeNull();
  });

  it.each([
    { t: 4, length: 1 },
    { t: 4.9, length: null },
    { t: 0, length: 2 },
  ])("adds a caption at $t before the next at 5 s", ({ t, length }) => {
    const added = addCaption(track([[5, 6, "next"]]), t, 10);
    if (length === null) expect(added).toBeNull();
    else expect(added!.segments[0]!.end - added!.segments[0]!.start).toBeCloseTo(length);
  });

  it("merges into the first segment's id and start with the second's end", () => {
    const merged = mergeCaption(track([[1, 2, " hello "], [2.5, 3, "world "]]), "s0");
    expect(merged?.segments).toEqual([{ id: "s0", start: 1, end: 3, text: "hello world" }]);
    expect(mergeCaption(track([[1, 2, "last"]]), "s0")).toBeNull();
  });

  it("retimes within its neighbours", () => {
    const retimed = retimeCaption(track([[0, 1, "a"], [2, 3, "b"], [4, 5, "c"]]), "s1", 0.5, 4.5, 10);
    expect(retimed?.segments[1]).toMatchObject({ start: 1, end: 4 });
  });

  it("finds the caption at a time by search, never a blank one", () => {
    const segments = track(Array.from({ length: 5000 }, (_, i) => [i, i + 0.9, i === 10 ? " " : `c${i}`] as [number, number, string])).segments;
    expect(captionAt(segments, 4321.5)?.text).toBe("c4321");
    expect(captionAt(segments, 4321.95)).toBeUndefined();
    expect(captionAt(segments, 10.5)).toBeUndefined();
    expect(captionAt(segments, -1)).toBeUndefined();
  });

  it("saves only segments with text", () => {
    expect(transcriptInput(track([[0, 1, "a"], [1, 2, "  "]])).segments).toEqual([{ start: 0, end: 1, text: "a" }]);
  });
});
