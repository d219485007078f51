import { describe, expect, it } from "vitest";

import { tileAt } from "./scrub_pictures";

const frames = {
  interval_seconds: 0.25,
  count: 230,
  tile_width: 240,
  tile_height: 135,
  columns: 10,
  sheets: [
    { path: "/p/sheet-0.jpg", first: 0, count: 100 },
    { path: "/p/sheet-1.jpg", first: 100, count: 100 },
    { path: "/p/sheet-2.jpg", first: 200, count: 30 },
  ],
};

describe("the picture for a dragged playhead", () => {
  it.each([
    { t: 0, tile: { sheet: 0, x: 0, y: 0 } },
    { t: 0.36, tile: { sheet: 0, x: 240, y: 0 } },
    { t: 2.5, tile: { sheet: 0, x: 0, y: 135 } },
    { t: 25, tile: { sheet: 1, x: 0, y: 0 } },
    { t: 53.6, tile: { sheet: 2, x: 4 * 240, y: 135 } },
    // Past the end the last picture, before the start the first.
    { t: 999, tile: { sheet: 2, x: 9 * 240, y: 2 * 135 } },
    { t: -3, tile: { sheet: 0, x: 0, y: 0 } },
  ])("at $t s", ({ t, tile }) => {
    expect(tileAt(frames, t)).toEqual(tile);
  });

  it("has none for a time that is not a number or a set without pictures", () => {
    expect(tileAt(frames, Number.NaN)).toBeNull();
    expect(tileAt({ ...frames, count: 0, sheets: [] }, 1)).toBeNull();
  });
});
