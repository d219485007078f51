// One export job followed to its end: progress with time left and Cancel, then its result or failure,
// and the notices that announce how it ended.

import { Ban, Check, LoaderCircle } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router";

import { api } from "../data/commands";
import { ErrorPanel } from "../data/error_panel";
import { exportWarningNotice } from "../data/export_warning";
import { baseName, middleEllipsis } from "../data/format";
import { notice, showErrorToast } from "../data/notices";
import { useStore } from "../data/store";
import { exportJobsStore } from "../data/stores";
import type { ExportJob } from "../data/types";
import type { ExportPreset } from "../editor/edit";
import { Button } from "../ui/button";
import { clampFraction, ProgressBar } from "../ui/progress_bar";
import { useSampledProgress } from "./export_progress_clock";
import { exportPresetLabels, timeLeftText } from "./export_request";

export function useLiveExportJob(job: ExportJob | null | undefined): ExportJob | null {
  const live = useStore(exportJobsStore, (state) => (job ? state.jobs.get(job.id) : undefined));
  return live ?? job ?? null;
}

// The job as the store has it, read again only when its state changes: a screen that holds a job
// is not drawn anew for every step of its progress, which the card follows by itself.
export function useSettledExportJob(job: ExportJob | null | undefined): ExportJob | null {
  const id = job?.id;
  useStore(exportJobsStore, (state) => (id === undefined ? undefined : state.jobs.get(id)?.state));
  return (id === undefined ? undefined : exportJobsStore.get().jobs.get(id)) ?? job ?? null;
}

// The newest running job of a recording or project, by its id: a screen adopts it without being
// drawn anew for its progress.
export function useAdoptedExportJob(ownerId: string): ExportJob | null {
  const adopted = useStore(exportJobsStore, (state) => {
    let newest: ExportJob | null = null;
    for (const candidate of state.jobs.values()) {
      if (candidate.recording_id !== ownerId || candidate.state !== "running") continue;
      if (!newest || String(candidate.started_at) > String(newest.started_at)) newest = candidate;
    }
    return newest?.id ?? null;
  });
  return adopted === null ? null : (exportJobsStore.get().jobs.get(adopted) ?? null);
}

// Where a finished export is shown: its entry in the library, or for one kept out of it (a GIF) the
// file itself in the file manager.
export function useShowExportResult() {
  const navigate = useNavigate();
  return (job: ExportJob) => {
    if (typeof job.result_recording_id === "string") {
      navigate(`/recordings/${job.result_recording_id}`);
      return;
    }
    void api.revealExportOutput(job.id).catch((error: unknown) => showErrorToast(error, "Couldn't show the file"));
  };
}

export const showResultLabel = (job: ExportJob) =>
  typeof job.result_recording_id === "string" ? "Show in Library" : "Show in File Manager";

export function useExportNotices(job: ExportJob | null) {
  const showResult = useShowExportResult();
  const announced = useRef(new Set<string>());
  useEffect(() => {
    if (!job || job.state === "running" || job.preset === "gif") return;
    const key = `${job.id}:${job.state}`;
    if (announced.current.has(key)) return;
    announced.current.add(key);
    if (job.state === "completed") {
      const warned = exportWarningNotice(job);
      if (warned) notice.warning(warned.title, { description: warned.description });
      notice.success("Export complete", {
        description: baseName(job.output_path ?? ""),
        action: { label: showResultLabel(job), onClick: () => showResult(job) },
      });
    } else if (job.state === "failed") {
      notice.error("Export failed", { description: job.error?.message });
    } else if (job.state === "cancelled") {
      notice.info("Export cancelled");
    }
    // The function is made anew each render; the job alone decides what is announced.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [job]);
}

export function ExportJobCard({ job: given, onDismiss }: { job: ExportJob; onDismiss?: () => void }) {
  const job = useLiveExportJob(given) ?? given;
  const showResult = useShowExportResult();
  const [cancelling, setCancelling] = useState(false);
  // The bar moves in the whole percents the card shows, taken twice a second: each move of it draws
  // the page for a while.
  const shown = useSampledProgress(job);

  if (job.state === "failed") {
    return (
      <ErrorPanel compact error={job.error ?? { code: "ExportFailed", message: "" }} onDismiss={onDismiss} />
    );
  }
  const cancel = async () => {
    setCancelling(true);
    try {
      await api.cancelExport(job.id);
    } catch (error) {
      showErrorToast(error, "Couldn't cancel export");
    } finally {
      setCancelling(false);
    }
  };
  const subtitles = Array.isArray(job.subtitle_paths) ? (job.subtitle_paths as string[]) : [];
  const extensions = subtitles.map((path) => path.slice(path.lastIndexOf(".") + 1).toUpperCase());
  const label = exportPresetLabels[job.preset as ExportPreset] ?? job.preset;
  const percent = Math.round(clampFraction(shown.progress) * 100);

  return (
    <div aria-live="polite" className="rounded-xl border border-border bg-card px-3 py-2.5 text-[12.5px]" data-testid="export-job">
      <div className="flex items-center gap-2 font-medium">
        {job.state === "running" && (
          <>
            {/* Turned an eighth with each sample, in the frame the figures change in: a turn of its
                own would have the page drawn between them too. */}
            <LoaderCircle className="size-3.5" style={{ transform: `rotate(${shown.turn * 45}deg)` }} aria-hidden />
            <span>Exporting · {label}</span>
            <span className="ml-auto tabular-nums">{percent}%</span>
          </>
        )}
        {job.state === "completed" && (
          <>
            <Check className="size-3.5 text-success" aria-hidden />
            Export complete
          </>
        )}
        {job.state === "cancelled" && (
          <>
            <Ban className="size-3.5" aria-hidden />
            Export cancelled
          </>
        )}
      </div>
      {job.state === "running" && (
        <>
          <ProgressBar className="mt-2" value={percent / 100} label="Export progress" />
          <div className="mt-1.5 flex items-center justify-between text-muted-foreground">
            <span>{timeLeftText(job.estimated_seconds_remaining as number | null)}</span>
            <Button size="xs" variant="ghost" loading={cancelling} onClick={cancel}>
              Cancel
            </Button>
          </div>
        </>
      )}
      {job.state === "completed" && (
        <p className="selectable mt-1 truncate text-muted-foreground" title={job.output_path ?? undefined}>
          {middleEllipsis(baseName(job.output_path ?? ""), 40)}
          {extensions.length > 0 && ` + ${extensions.join(" + ")}`}
        </p>
      )}
      {job.state !== "running" && (
        <div className="mt-2 flex justify-end gap-1.5">
          {onDismiss && (
            <Button size="xs" variant="ghost" onClick={onDismiss}>
              Dismiss
            </Button>
          )}
          {job.state === "completed" && (
            <Button size="xs" onClick={() => showResult(job)}>
              {showResultLabel(job)}
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
