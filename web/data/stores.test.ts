import { describe, expect, it } from "vitest";

import { isRecorderActive, recorderStore } from "./stores";
import type { RecorderMetrics, RecorderSnapshot, RecorderState } from "./types";

const metrics = (elapsed: number) => ({ elapsed_seconds: elapsed }) as RecorderMetrics;
const snapshot = (state: RecorderState, own: RecorderMetrics | null = null) =>
  ({ state, metrics: own, elapsed_seconds: 0 }) as unknown as RecorderSnapshot;

describe("recorder store", () => {
  it.each([
    { name: "a recording snapshot without metrics keeps the shown ones", next: snapshot("recording"), expected: 12 },
    { name: "an idle snapshot without metrics clears them", next: snapshot("idle"), expected: null },
    { name: "a snapshot with metrics replaces them", next: snapshot("paused", metrics(20)), expected: 20 },
  ])("$name", ({ next, expected }) => {
    recorderStore.setSnapshot(snapshot("recording"));
    recorderStore.setMetrics(metrics(12));
    recorderStore.setSnapshot(next);
    expect(recorderStore.get().metrics?.elapsed_seconds ?? null).toBe(expected);
  });

  it.each([
    ["preparing", true],
    ["finalizing", true],
    ["processing", true],
    ["idle", false],
    ["completed", false],
    ["failed", false],
    ["recovering", false],
  ] as const)("state %s is active: %s", (state, active) => {
    expect(isRecorderActive(snapshot(state))).toBe(active);
  });
});
