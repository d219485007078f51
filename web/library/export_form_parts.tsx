// The parts an export form is made of, shared by the recording's and the project's export dialogs.

import type { ReactNode } from "react";

import type { ExportJob } from "../data/types";
import type { ExportPreset } from "../editor/edit";
import { Button } from "../ui/button";
import { DialogFooter } from "../ui/dialog";
import { ExportJobCard } from "./export_job_card";
import { cn } from "../ui/cn";
import { SegmentedControl } from "../ui/segmented_control";
import { exportPresetOptions, type SubtitleChoice } from "./export_request";

export function ContainerControl({ value, onChange }: { value: "mp4" | "mov"; onChange: (container: "mp4" | "mov") => void }) {
  return (
    <div className="flex flex-col gap-1.5">
      <span className="font-medium">Format</span>
      <SegmentedControl
        aria-label="Container"
        value={value}
        options={[
          { value: "mp4", label: "MP4" },
          { value: "mov", label: "MOV" },
        ]}
        onValueChange={(container) => onChange(container as "mp4" | "mov")}
      />
    </div>
  );
}

export function QualityCards({
  name,
  value,
  onChange,
  blockedReason,
  offered = exportPresetOptions,
  note,
}: {
  name: string;
  value: ExportPreset;
  onChange: (preset: ExportPreset) => void;
  blockedReason: (preset: ExportPreset) => string | null;
  offered?: typeof exportPresetOptions;
  note?: (preset: ExportPreset) => ReactNode;
}) {
  return (
    <div className="flex flex-col gap-1.5">
      <span className="font-medium">Quality</span>
      <div role="radiogroup" aria-label="Quality" className="grid grid-cols-2 gap-1.5">
        {offered.map((option) => {
          const reason = blockedReason(option.value);
          const checked = option.value === value;
          return (
            <label
              key={option.value}
              className={cn(
                "flex cursor-pointer flex-col gap-0.5 rounded-lg border border-border p-2.5",
                option.value === "passthrough" && "col-span-2",
                checked && "border-primary bg-primary/8",
                reason && "cursor-not-allowed opacity-55",
              )}
            >
              <span className="flex items-center gap-2 font-medium">
                <input type="radio" name={name} value={option.value} checked={checked} disabled={reason !== null} onChange={() => onChange(option.value)} />
                {option.label}
              </span>
              <span className="text-[11.5px] text-muted-foreground">{reason ?? option.description}</span>
              {note?.(option.value)}
            </label>
          );
        })}
      </div>
    </div>
  );
}

export function SubtitleControl({ value, onChange, note }: { value: SubtitleChoice; onChange: (choice: SubtitleChoice) => void; note?: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <span className="font-medium">Subtitle file</span>
      <SegmentedControl
        size="sm"
        aria-label="Subtitle file"
        value={value}
        options={[
          { value: "none", label: "None" },
          { value: "srt", label: "SRT" },
          { value: "vtt", label: "VTT" },
          { value: "both", label: "Both" },
        ]}
        onValueChange={(choice) => onChange(choice as SubtitleChoice)}
      />
      {note}
    </div>
  );
}

// A dialog's view of the export it started: the job, then New Export once it ended, and Hide or Done.
export function ExportJobView({
  job,
  note,
  onDismissJob,
  onClose,
}: {
  job: ExportJob;
  note?: string;
  onDismissJob: () => void;
  onClose: () => void;
}) {
  return (
    <>
      <ExportJobCard job={job} />
      {note && <p className="mt-3 text-[12px] text-muted-foreground">{note}</p>}
      <DialogFooter>
        {job.state !== "running" && (
          <Button variant="secondary" onClick={onDismissJob}>
            New Export
          </Button>
        )}
        <Button variant="primary" onClick={onClose}>
          {job.state === "running" ? "Hide" : "Done"}
        </Button>
      </DialogFooter>
    </>
  );
}
