// What the cards of running exports show, taken from the store twice a second on one clock. An
// export reports its progress several times a second, and on a desktop without a graphics card each
// change has the page painted anew, tens of milliseconds of a core taken from the export itself;
// on one clock, the cards on a screen (the dialog's and the side panel's) change in the same frame.

import { useSyncExternalStore } from "react";

import { exportJobsStore } from "../data/stores";
import type { ExportJob } from "../data/types";

export const kSampleMs = 500;

let tick = 0;
const sampled = new Map<string, number>();
const listeners = new Set<() => void>();
let timer: ReturnType<typeof setInterval> | undefined;

function sample() {
  tick += 1;
  sampled.clear();
  for (const [id, job] of exportJobsStore.get().jobs) {
    if (job.state === "running") sampled.set(id, job.progress);
  }
  for (const listener of listeners) listener();
}

// The clock runs only while a running job is shown.
export function subscribeToSamples(listener: () => void): () => void {
  listeners.add(listener);
  timer ??= setInterval(sample, kSampleMs);
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };
}

export const sampleTick = () => tick;

// The job's progress at the last sample (as the store has it before the first), and how many
// samples were taken: the card's spinner turns one step with each.
export function sampledProgress(job: ExportJob): { progress: number; turn: number } {
  return { progress: sampled.get(job.id) ?? job.progress, turn: tick };
}

const stayStill = () => () => undefined;

export function useSampledProgress(job: ExportJob): { progress: number; turn: number } {
  useSyncExternalStore(job.state === "running" ? subscribeToSamples : stayStill, sampleTick, sampleTick);
  return sampledProgress(job);
}
