import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { exportJobsStore } from "../data/stores";
import { kSampleMs, sampledProgress, subscribeToSamples } from "./export_progress_clock";
import { exportJob } from "./test_fixtures";

const job = exportJob;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  exportJobsStore.setAll([]);
});

describe("the running exports' shared sampling clock", () => {
  it("shows the store's progress as of the last sample, and turns one step with each", () => {
    exportJobsStore.setAll([job({ progress: 0.1 })]);
    // Before the clock has run, the card shows what the store has.
    expect(sampledProgress(job({ progress: 0.1 })).progress).toBe(0.1);
    const changes = vi.fn();
    const stop = subscribeToSamples(changes);
    vi.advanceTimersByTime(kSampleMs);
    const first = sampledProgress(job({ progress: 0.1 }));
    expect(first.progress).toBe(0.1);

    // Progress between two samples is held back until the next one.
    exportJobsStore.upsert(job({ progress: 0.2 }));
    exportJobsStore.upsert(job({ progress: 0.3 }));
    vi.advanceTimersByTime(kSampleMs - 1);
    expect(sampledProgress(job({ progress: 0.3 })).progress).toBe(0.1);
    vi.advanceTimersByTime(1);
    const second = sampledProgress(job({ progress: 0.3 }));
    expect(second).toEqual({ progress: 0.3, turn: first.turn + 1 });
    expect(changes).toHaveBeenCalledTimes(2);
    stop();
  });

  it("runs one clock for every card, and only while one is shown", () => {
    const a = vi.fn();
    const b = vi.fn();
    const stopA = subscribeToSamples(a);
    const stopB = subscribeToSamples(b);
    expect(vi.getTimerCount()).toBe(1);
    vi.advanceTimersByTime(kSampleMs);
    expect(a).toHaveBeenCalledTimes(1);
    expect(b).toHaveBeenCalledTimes(1);
    stopA();
    expect(vi.getTimerCount()).toBe(1);
    stopB();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("lets go of a job once it has ended", () => {
    exportJobsStore.setAll([job({ progress: 0.5 })]);
    const stop = subscribeToSamples(() => undefined);
    vi.advanceTimersByTime(kSampleMs);
    exportJobsStore.upsert(job({ state: "completed", progress: 1 }));
    vi.advanceTimersByTime(kSampleMs);
    // A later job with the same id (as a test or a retry may give) reads as given.
    expect(sampledProgress(job({ progress: 0.05 })).progress).toBe(0.05);
    stop();
  });
});
