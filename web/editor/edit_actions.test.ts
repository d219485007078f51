import { describe, expect, it } from "vitest";

import { defaultEdit } from "./edit";
import { deleteSegmentAt, splitAtPlayhead } from "./edit_actions";

describe("split, then delete the segment under the playhead", () => {
  it.each([
    // Off the tenth: the split lands on 23.5, after the playhead; the delete must take the side
    // that begins at the split, as "Split at 00:23.5" told the user.
    { playhead: 23.467, split: 23.5, deleted: { start: 23.5, end: 60 }, message: "Deleted 00:23.5 – 01:00.0. Undo with Ctrl+Z." },
    { playhead: 23.44, split: 23.4, deleted: { start: 23.4, end: 60 }, message: "Deleted 00:23.4 – 01:00.0. Undo with Ctrl+Z." },
    { playhead: 23.5, split: 23.5, deleted: { start: 23.5, end: 60 }, message: "Deleted 00:23.5 – 01:00.0. Undo with Ctrl+Z." },
  ])("at $playhead s", ({ playhead, split, deleted, message }) => {
    const edit = defaultEdit(60);
    const splitResult = splitAtPlayhead(edit, playhead);
    expect(splitResult.edit?.splits).toEqual([split]);
    const result = deleteSegmentAt(splitResult.edit!, playhead);
    expect(result.edit?.cuts).toEqual([deleted]);
    expect(result.message).toBe(message);
  });

  it("still says a playhead inside a cut is already deleted", () => {
    const edit = { ...defaultEdit(60), cuts: [{ start: 10.03, end: 12 }] };
    expect(deleteSegmentAt(edit, 10.04)).toEqual({
      edit: null,
      message: "That part is already deleted — click it on the timeline to restore it.",
    });
  });
});
