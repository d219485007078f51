// The editor's actions on the time of an edit, each giving the new edit and the line the status shows,
// or only the line when the action is refused.

import { formatDurationTenths } from "../data/format";
import type { TimeRange } from "../data/types";
import type { Edit } from "./edit";
import { acceptSilences, addCut, addSplit, cutAt, keptLength, round1, segmentAt } from "./time_map";

export interface ActionResult {
  edit: Edit | null;
  message: string;
}

export const undoHint = "Undo with Ctrl+Z.";

export function splitAtPlayhead(edit: Edit, t: number): ActionResult {
  const splits = addSplit(edit.start, edit.end, edit.splits, t);
  if (!splits) return { edit: null, message: "Move the playhead at least 0.2 s away from an edge or another split." };
  return { edit: { ...edit, splits }, message: `Split at ${formatDurationTenths(round1(t))}` };
}

// The playhead at the tenth a split there would take, so deleting right after a split removes the
// segment on the side the split message named, not the one an unrounded time falls in.
export function deleteSegmentAt(edit: Edit, t: number): ActionResult {
  if (cutAt(edit.cuts, t)) {
    return { edit: null, message: "That part is already deleted — click it on the timeline to restore it." };
  }
  const segment = segmentAt(edit.start, edit.end, edit.splits, round1(t));
  const cuts = addCut(edit.start, edit.end, edit.cuts, segment);
  if (!cuts) return { edit: null, message: "At least half a second has to stay. Split first, then delete a smaller part." };
  return {
    edit: { ...edit, cuts },
    message: `Deleted ${formatDurationTenths(segment.start)} – ${formatDurationTenths(segment.end)}. ${undoHint}`,
  };
}

export function restoreCut(edit: Edit, cut: TimeRange): Edit {
  return { ...edit, cuts: edit.cuts.filter((candidate) => candidate.start !== cut.start || candidate.end !== cut.end) };
}

export function cutSilences(edit: Edit, silences: readonly TimeRange[]): ActionResult {
  const cuts = acceptSilences(edit.start, edit.end, edit.cuts, silences);
  if (!cuts) return { edit: null, message: "Cutting that would leave less than half a second." };
  const noun = silences.length === 1 ? "silence" : "silences";
  return { edit: { ...edit, cuts }, message: `Cut ${silences.length} ${noun}. ${undoHint}` };
}

// A trim handle moved to `t`: rounded, kept 0.1 s from the other handle, and refused when less than half a
// second would stay after the cuts.
export function moveTrim(edit: Edit, handle: "start" | "end", t: number, span: number): Edit | null {
  const value = round1(t);
  const next =
    handle === "start"
      ? { ...edit, start: Math.min(Math.max(0, value), round1(edit.end - 0.1)) }
      : { ...edit, end: Math.max(Math.min(span, value), round1(edit.start + 0.1)) };
  if (keptLength(next.start, next.end, next.cuts) < 0.5) return null;
  return next;
}
