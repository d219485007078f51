// The host events the page listens to for its whole life, and what each does to the cache,
// the stores, notices and the route.

import { useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useEffect, useRef } from "react";
import { useNavigate } from "react-router";

import { api } from "./commands";
import { subscribeEvent } from "./events";
import { exportWarningNotice } from "./export_warning";
import { notice, scrollNoticeId, showErrorToast } from "./notices";
import { queryKeys } from "./query_keys";
import { setConfirmedSettings } from "./settings_write";
import { exportJobsStore, polishingStore, recorderStore } from "./stores";
import type { AppStatus, ExportJob, RecorderMetrics, RecorderSnapshot, Settings } from "./types";

export interface LiveEventContext {
  client: QueryClient;
  navigate: (route: string) => void;
  currentHash: () => string;
}

type Handler = (payload: unknown) => void;

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

function lastPathPart(path: unknown): string {
  return typeof path === "string" ? (path.split("/").pop() ?? "") : "";
}

export function liveEventHandlers({ client, navigate, currentHash }: LiveEventContext): Record<string, Handler> {
  const invalidate = (queryKey: readonly unknown[]) => void client.invalidateQueries({ queryKey });

  return {
    "recorder://state": (payload) => {
      if (!isObject(payload)) return;
      const snapshot = payload as RecorderSnapshot;
      recorderStore.setSnapshot(snapshot);
      const status = client.getQueryData<AppStatus>(queryKeys.appStatus);
      if (status) client.setQueryData<AppStatus>(queryKeys.appStatus, { ...status, recorder: snapshot });
      if (snapshot.state === "completed" || snapshot.state === "failed") {
        invalidate(queryKeys.recoverable);
        invalidate(queryKeys.appStatus);
      }
      // On a recorder route the recorder screen opens the recording and acknowledges itself.
      if (snapshot.state === "completed" && snapshot.completed_recording_id && !currentHash().startsWith("#/record/")) {
        navigate(`/recordings/${encodeURIComponent(snapshot.completed_recording_id)}?completed=1`);
        api.acknowledgeRecorder().then(
          (next) => recorderStore.setSnapshot(next),
          () => undefined,
        );
      }
    },
    "recorder://metrics": (payload) => {
      if (isObject(payload)) recorderStore.setMetrics(payload as unknown as RecorderMetrics);
    },
    "storage://warning": (payload) => {
      if (!isObject(payload)) return;
      invalidate(queryKeys.storage);
      const description = typeof payload.message === "string" ? payload.message : undefined;
      if (payload.level === "critical") {
        notice.error("Disk space critically low", { description, id: "storage-warning" });
      } else {
        notice.warning("Disk space is running low", { description, id: "storage-warning" });
      }
    },
    "library://changed": (payload) => {
      const kind = isObject(payload) ? payload.kind : undefined;
      if (kind === "recordings") {
        invalidate(queryKeys.recordingsRoot);
        invalidate(queryKeys.projectsRoot);
      } else if (kind === "projects") {
        invalidate(queryKeys.projectsRoot);
      } else {
        invalidate(queryKeys.screenshotsRoot);
      }
      invalidate(queryKeys.storage);
      invalidate(["search"]);
    },
    "motion://polishing": (payload) => {
      if (!isObject(payload) || typeof payload.recording_id !== "string") return;
      if (payload.state === "started") {
        polishingStore.start(payload.recording_id);
      } else {
        polishingStore.finish(payload.recording_id, payload.state === "zoomed");
      }
    },
    "export://updated": (payload) => {
      if (!isObject(payload) || typeof payload.id !== "string") return;
      const job = payload as ExportJob;
      const previous = exportJobsStore.get().jobs.get(job.id);
      exportJobsStore.upsert(job);
      if (job.state === "completed") invalidate(queryKeys.recordingsRoot);
      if (job.preset !== "gif" || (previous && previous.state === job.state)) return;
      if (job.state === "completed") {
        const warned = exportWarningNotice(job);
        if (warned) notice.warning(warned.title, { description: warned.description });
        notice.success("GIF saved", {
          description: lastPathPart(job.output_path),
          action: {
            label: "Show in File Manager",
            onClick: () =>
              void api.revealExportOutput(job.id).catch((error: unknown) => showErrorToast(error, "Couldn't show the GIF")),
          },
        });
      } else if (job.state === "failed") {
        notice.error("GIF not created", { description: job.error?.message });
      }
    },
    "settings://changed": (payload) => {
      if (isObject(payload)) setConfirmedSettings(client, payload as unknown as Settings);
    },
    // However the scrolling capture ended (here, or by the on-screen Done or Cancel), its notice goes.
    "screenshots://scroll-ended": () => notice.dismiss(scrollNoticeId),
    "app://navigate": (payload) => {
      const route = isObject(payload) ? payload.route : undefined;
      if (typeof route === "string" && route.startsWith("/")) navigate(route);
    },
  };
}

// Mounted once by the root layout.
export function useLiveEvents(): void {
  const client = useQueryClient();
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;

  useEffect(() => {
    const refreshRecorder = () =>
      api.getRecorderState().then(
        (snapshot) => recorderStore.setSnapshot(snapshot),
        () => undefined,
      );
    void refreshRecorder();
    api.listExportJobs().then(
      (jobs) => exportJobsStore.setAll(jobs),
      () => undefined,
    );

    const handlers = liveEventHandlers({
      client,
      navigate: (route) => void navigateRef.current(route),
      currentHash: () => window.location.hash,
    });
    const unsubscribes = Object.entries(handlers).map(([event, handler]) =>
      subscribeEvent(event, (payload) => {
        // An odd payload must never surface as an exception in the shell's delivery.
        try {
          handler(payload);
        } catch (error) {
          console.error(`Handling ${event} failed`, error);
        }
      }),
    );

    const onFocus = () => {
      void client.invalidateQueries({ queryKey: queryKeys.permissions });
      void refreshRecorder();
    };
    window.addEventListener("focus", onFocus);
    return () => {
      for (const unsubscribe of unsubscribes) unsubscribe();
      window.removeEventListener("focus", onFocus);
    };
  }, [client]);
}
