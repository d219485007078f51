// The client stores: the recorder's latest snapshot, export jobs, the automatic zoom pass and a few
// interface flags. They live as long as the page.

import { createStore } from "./store";
import type { ExportJob, Rect, RecorderMetrics, RecorderSnapshot, RecorderState } from "./types";

export const activeRecorderStates: readonly RecorderState[] = [
  "preparing",
  "recording",
  "paused",
  "stopping",
  "finalizing",
  "processing",
];

export function isRecorderActive(snapshot: RecorderSnapshot | null | undefined): boolean {
  return !!snapshot && activeRecorderStates.includes(snapshot.state);
}

interface RecorderStoreState {
  snapshot: RecorderSnapshot | null;
  metrics: RecorderMetrics | null;
}

const recorderState = createStore<RecorderStoreState>({ snapshot: null, metrics: null });

export const recorderStore = {
  ...recorderState,
  setSnapshot(snapshot: RecorderSnapshot) {
    recorderState.set((previous) => ({
      snapshot,
      // A snapshot without metrics keeps the last ones unless the recorder went idle.
      metrics: snapshot.metrics ?? (snapshot.state === "idle" ? null : previous.metrics),
    }));
  },
  setMetrics(metrics: RecorderMetrics) {
    recorderState.set((previous) => ({ ...previous, metrics }));
  },
};

const exportJobsState = createStore<{ jobs: ReadonlyMap<string, ExportJob> }>({ jobs: new Map() });

export const exportJobsStore = {
  ...exportJobsState,
  upsert(job: ExportJob) {
    exportJobsState.set((previous) => ({ jobs: new Map(previous.jobs).set(job.id, job) }));
  },
  setAll(jobs: ExportJob[]) {
    exportJobsState.set({ jobs: new Map(jobs.map((job) => [job.id, job])) });
  },
};

const polishingState = createStore<{ running: ReadonlySet<string>; zoomed: ReadonlySet<string> }>({
  running: new Set(),
  zoomed: new Set(),
});

export const polishingStore = {
  ...polishingState,
  start(id: string) {
    polishingState.set((previous) => ({ ...previous, running: new Set(previous.running).add(id) }));
  },
  finish(id: string, zoomed: boolean) {
    polishingState.set((previous) => {
      const running = new Set(previous.running);
      running.delete(id);
      return { running, zoomed: zoomed ? new Set(previous.zoomed).add(id) : previous.zoomed };
    });
  },
};

export interface SourceDraft {
  display_id: number | null;
  window_id: number | null;
  area: { display_id: number; rect: Rect } | null;
  aspect_ratio: string;
  camera_id: string | null;
  device_id: string | null;
}

const uiState = createStore<{ paletteOpen: boolean; sourceDraft: SourceDraft }>({
  paletteOpen: false,
  sourceDraft: {
    display_id: null,
    window_id: null,
    area: null,
    aspect_ratio: "free",
    camera_id: null,
    device_id: null,
  },
});

export const uiStore = {
  ...uiState,
  setPaletteOpen(open: boolean) {
    uiState.set((previous) => ({ ...previous, paletteOpen: open }));
  },
  updateSourceDraft(changes: Partial<SourceDraft>) {
    uiState.set((previous) => ({ ...previous, sourceDraft: { ...previous.sourceDraft, ...changes } }));
  },
};
