import { describe, expect, it } from "vitest";

import type { KeystrokeLabel } from "../data/types";
import { pillIndex, pillSizes, pillsAt } from "./keystroke_pills";

const label = (id: number, start: number, steps: [number, string][] = [[start, `k${id}`]]): KeystrokeLabel => ({
  id,
  start,
  end: steps[steps.length - 1]![0],
  text: steps[steps.length - 1]![1],
  steps: steps.map(([t, text]) => ({ t, text })),
});

describe("key label pills", () => {
  it.each([
    { name: "fully shown at first", t: 1.2, pills: [{ text: "k1", opacity: 1 }] },
    { name: "a third left 1.5 s after the press", t: 2.5, pills: [{ text: "k1", opacity: 1 / 3 }] },
    { name: "gone after 1.6 s", t: 2.61, pills: [] },
    { name: "before its press", t: 0.5, pills: [] },
  ])("$name", ({ t, pills }) => {
    const shown = pillsAt(pillIndex([label(1, 1)], []), t);
    expect(shown.map(({ text, opacity }) => ({ text, opacity: Number(opacity.toFixed(6)) }))).toEqual(
      pills.map(({ text, opacity }) => ({ text, opacity: Number(opacity.toFixed(6)) })),
    );
  });

  it("shows a label's latest step, restarting its time", () => {
    const typed = label(1, 1, [[1, "h"], [1.5, "he"], [2.4, "hel"]]);
    expect(pillsAt(pillIndex([typed], []), 2)).toEqual([{ id: 1, text: "he", opacity: 1 }]);
    expect(pillsAt(pillIndex([typed], []), 3.9)[0]?.text).toBe("hel");
  });

  it("keeps the three newest, oldest on top, and leaves hidden labels out", () => {
    const labels = [label(1, 1), label(2, 1.2), label(3, 1.4), label(4, 1.6), label(5, 20)];
    expect(pillsAt(pillIndex(labels, []), 1.7).map((pill) => pill.id)).toEqual([2, 3, 4]);
    expect(pillsAt(pillIndex(labels, [3]), 1.7).map((pill) => pill.id)).toEqual([1, 2, 4]);
  });

  it("finds an old label that is still on screen behind a later one that is gone", () => {
    const long = label(1, 0, [[0, "a"], [5, "ab"]]);
    expect(pillsAt(pillIndex([long, label(2, 1)], []), 5.5).map((pill) => pill.text)).toEqual(["ab"]);
  });

  it("sizes the pills from the picture's height", () => {
    const sizes = pillSizes(1080);
    expect(sizes.font).toBeCloseTo(41.04);
    expect(sizes.pill).toBe(89);
    expect(sizes.bottom).toBeCloseTo(75.6);
    expect(pillSizes(300).font).toBe(18);
  });
});
