import { describe, expect, it } from "vitest";

import { canRedo, canUndo, historyReducer, initialHistory, type History, type HistoryAction } from "./history";

type Step = HistoryAction<number>;
const run = (steps: Step[], start = 0) => steps.reduce<History<number>>(historyReducer, initialHistory(start));

describe("edit history", () => {
  it.each<{ name: string; steps: Step[]; present: number; past: number[]; future: number[] }>([
    { name: "apply records the previous value", steps: [{ type: "apply", value: 1 }], present: 1, past: [0], future: [] },
    { name: "apply of the same value records nothing", steps: [{ type: "apply", value: 0 }], present: 0, past: [], future: [] },
    {
      name: "a slider dragged and committed is one step",
      steps: [{ type: "preview", value: 1 }, { type: "preview", value: 2 }, { type: "commit" }],
      present: 2,
      past: [0],
      future: [],
    },
    {
      name: "a slider dragged back to its start records nothing",
      steps: [{ type: "preview", value: 1 }, { type: "preview", value: 0 }, { type: "commit" }],
      present: 0,
      past: [],
      future: [],
    },
    {
      name: "undo while a slider is held does nothing",
      steps: [{ type: "apply", value: 1 }, { type: "preview", value: 2 }, { type: "undo" }],
      present: 2,
      past: [0],
      future: [],
    },
    {
      name: "a change after an undo empties the redo list",
      steps: [{ type: "apply", value: 1 }, { type: "apply", value: 2 }, { type: "undo" }, { type: "apply", value: 3 }],
      present: 3,
      past: [0, 1],
      future: [],
    },
    {
      name: "undo and redo walk the history",
      steps: [{ type: "apply", value: 1 }, { type: "apply", value: 2 }, { type: "undo" }, { type: "undo" }, { type: "redo" }],
      present: 1,
      past: [0],
      future: [2],
    },
    {
      name: "a late change works on what is shown then, keeping a change made while it was on its way",
      steps: [{ type: "apply", value: 10 }, { type: "preview", value: 12 }, { type: "change", change: (present) => present + 100 }],
      present: 112,
      past: [0, 10],
      future: [],
    },
    {
      name: "a late change that changes nothing records nothing",
      steps: [{ type: "apply", value: 1 }, { type: "change", change: (present) => present }],
      present: 1,
      past: [0],
      future: [],
    },
    {
      name: "apply during a preview records the value from before the preview",
      steps: [{ type: "preview", value: 5 }, { type: "apply", value: 6 }],
      present: 6,
      past: [0],
      future: [],
    },
  ])("$name", ({ steps, present, past, future }) => {
    const state = run(steps);
    expect(state.present).toBe(present);
    expect(state.past).toEqual(past);
    expect(state.future).toEqual(future);
  });

  it("keeps 100 steps: after 101 changes the first value is out of reach", () => {
    const changes: Step[] = Array.from({ length: 101 }, (_, index) => ({ type: "apply", value: index + 1 }));
    let state = run(changes);
    for (let index = 0; index < 150; index += 1) state = historyReducer(state, { type: "undo" });
    expect(state.present).toBe(1);
    expect(canUndo(state)).toBe(false);
  });

  it("disables both buttons while a change is held", () => {
    const state = run([{ type: "apply", value: 1 }, { type: "undo" }, { type: "preview", value: 4 }]);
    expect(canUndo(state)).toBe(false);
    expect(canRedo(state)).toBe(false);
  });
});
