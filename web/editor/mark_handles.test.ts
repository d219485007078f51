import { describe, expect, it } from "vitest";

import { newMark } from "./marks_tab";
import { clampMarkRect, moveMark } from "./mark_handles";

describe("marks", () => {
  it("starts a mark added near the trim end 0.2 s before it", () => {
    const mark = newMark("rect", 9.9, 0, 10);
    expect([mark.start, mark.end]).toEqual([9.8, 10]);
    expect(newMark("text", 2.04, 0, 10)).toMatchObject({ start: 2, end: 5, text: "Label", color: "#FFFFFF", rect: { x: 0.3, y: 0.44 } });
    expect(newMark("blur", 1, 0, 10).color).toBeNull();
  });

  it.each([
    { kind: "arrow", rect: { x: 0.9, y: 0.5, width: 0.3, height: -0.7 }, out: { x: 0.9, y: 0.5, width: 0.1, height: -0.5 } },
    { kind: "rect", rect: { x: 0.9, y: -0.1, width: 0.3, height: 0.01 }, out: { x: 0.7, y: 0, width: 0.3, height: 0.02 } },
  ] as const)("keeps a $kind inside the picture", ({ kind, rect, out }) => {
    const clamped = clampMarkRect(kind, rect);
    for (const key of ["x", "y", "width", "height"] as const) expect(clamped[key]).toBeCloseTo(out[key]);
  });

  it("stops a moved arrow when either end reaches an edge", () => {
    const arrow = { ...newMark("arrow", 0, 0, 10), rect: { x: 0.3, y: 0.3, width: 0.2, height: 0.15 } };
    const moved = moveMark(arrow, 0.6, -0.5);
    expect(moved.rect.x + moved.rect.width).toBeCloseTo(1);
    expect(moved.rect.y).toBeCloseTo(0);
    expect(moved.rect.width).toBeCloseTo(0.2);
  });
});
