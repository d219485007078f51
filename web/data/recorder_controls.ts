// Start, pause, resume, stop and acknowledge, keeping the recorder store in step with the host.

import { useState } from "react";

import { normalizeError } from "./app_error";
import { api } from "./commands";
import { showErrorToast } from "./notices";
import { isRecorderActive, polishingStore, recorderStore } from "./stores";
import { useStore } from "./store";
import type { RecorderSnapshot, RecordingConfig } from "./types";

export type RecorderAction = "start" | "pause" | "resume" | "stop" | "ack";

export function useRecorderControls() {
  const snapshot = useStore(recorderStore, (state) => state.snapshot);
  const metrics = useStore(recorderStore, (state) => state.metrics);
  const [pending, setPending] = useState<RecorderAction | null>(null);

  const run = async (action: RecorderAction, invoke: () => Promise<RecorderSnapshot>) => {
    setPending(action);
    try {
      const next = await invoke();
      recorderStore.setSnapshot(next);
      return next;
    } catch (raw) {
      const error = normalizeError(raw);
      showErrorToast(error);
      // The host may have moved on: show its state, never one it has left.
      api.getRecorderState().then(
        (current) => recorderStore.setSnapshot(current),
        () => undefined,
      );
      throw error;
    } finally {
      setPending(null);
    }
  };

  return {
    snapshot,
    metrics,
    state: snapshot?.state ?? "idle",
    active: isRecorderActive(snapshot),
    pending,
    start: (config: RecordingConfig) => run("start", () => api.startRecording(config)),
    pause: () => run("pause", api.pauseRecording),
    resume: () => run("resume", api.resumeRecording),
    stop: () => run("stop", api.stopRecording),
    acknowledge: () => run("ack", api.acknowledgeRecorder),
  };
}

export function useRecorderElapsed(): number {
  return useStore(recorderStore, ({ snapshot, metrics }) =>
    snapshot ? Math.max(snapshot.elapsed_seconds ?? 0, metrics?.elapsed_seconds ?? 0) : 0,
  );
}

export function useIsPolishing(recordingId: string | null | undefined): boolean {
  return useStore(polishingStore, (state) => (recordingId ? state.running.has(recordingId) : false));
}
