// The export dialog: quality, container, a target size with its bitrate plan, subtitle files and a
// summary; it blocks what the host would refuse, and shows the running job once one is started.

import { AlertTriangle, Info } from "lucide-react";
import { useEffect, useState } from "react";

import { formatDurationTenths } from "../data/format";
import type { ExportJob, Recording } from "../data/types";
import { cursorSummary, type Edit, type ExportChoice } from "../editor/edit";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../ui/dialog";
import { Input } from "../ui/input";
import { Switch } from "../ui/switch";
import { ContainerControl, ExportJobView, QualityCards, SubtitleControl } from "./export_form_parts";
import {
  blankText,
  buildExportRequest,
  captionText,
  correctedPreset,
  audioSummary,
  editsSummary,
  isTransparent,
  originalQualityNotes,
  outputLength,
  parseTargetSize,
  planSizeTarget,
  presetBlockedReason,
  presetMaxHeight,
  savedBesideNote,
  subtitleFilesFor,
  targetWhenSwitchedOn,
  type SubtitleChoice,
} from "./export_request";

export interface ExportDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  recording: Recording;
  duration: number;
  edit: Edit;
  job: ExportJob | null;
  onStart: (request: Record<string, unknown>) => Promise<boolean>;
  onDismissJob: () => void;
  choice: ExportChoice;
  onChoiceChange: (choice: ExportChoice) => void;
}

export function Alert({ tone, children }: { tone: "warning" | "info"; children: string }) {
  const Icon = tone === "warning" ? AlertTriangle : Info;
  return (
    <p className={cn("flex gap-1.5 text-[11.5px]", tone === "warning" ? "text-warning" : "text-muted-foreground")}>
      <Icon className="mt-px size-3.5 shrink-0" aria-hidden />
      {children}
    </p>
  );
}

export function ExportDialog(props: ExportDialogProps) {
  const { recording, duration, edit, choice, onChoiceChange } = props;
  const [subtitleChoice, setSubtitleChoice] = useState<SubtitleChoice>("none");
  const [targetText, setTargetText] = useState(choice.target_size_mb !== null ? String(choice.target_size_mb) : "25");
  const [starting, setStarting] = useState(false);

  // Corrections follow every change of the edit or the preset.
  useEffect(() => {
    const corrected = correctedPreset(choice.preset, edit);
    if (corrected !== choice.preset) onChoiceChange({ ...choice, preset: corrected });
  }, [choice, edit, onChoiceChange]);

  useEffect(() => {
    if (choice.target_size_mb !== null && parseTargetSize(targetText) !== choice.target_size_mb) {
      setTargetText(String(choice.target_size_mb));
    }
    // Only a change from outside replaces what is typed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [choice.target_size_mb]);

  const preset = choice.preset;
  const transparent = isTransparent(edit);
  const length = outputLength(edit);
  const trimmed = edit.start > 0 || edit.end < duration;
  const hasCaptionText = captionText(edit);
  const blank = blankText(edit);
  const targetCapable = !["gif", "passthrough", "prores4444"].includes(preset);
  const hasSound = !edit.mute && (recording.audio_enabled || recording.microphone_enabled);
  const plan = choice.target_size_mb !== null && targetCapable ? planSizeTarget(length, choice.target_size_mb, hasSound) : null;
  const heightCap = plan ? Math.min(plan.max_height, presetMaxHeight(preset) ?? Infinity) : null;
  const blocked = length < 0.5 || blank || presetBlockedReason(preset, edit) !== null;
  const summary = editsSummary(edit, cursorSummary(edit.cursor));
  const job = props.job && props.job.preset !== "audio_only" ? props.job : null;

  const start = async () => {
    setStarting(true);
    try {
      const subtitles = hasCaptionText ? subtitleFilesFor(subtitleChoice) : undefined;
      await props.onStart(buildExportRequest(recording, duration, edit, preset, choice.container, choice.target_size_mb, subtitles));
    } finally {
      setStarting(false);
    }
  };

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent className="max-w-[34rem]">
        <DialogHeader>
          <DialogTitle>Export Recording</DialogTitle>
          <DialogDescription>Create a new file from your edits.</DialogDescription>
        </DialogHeader>
        {job ? (
          <ExportJobView
            job={job}
            note={
              job.state === "running"
                ? "You can close this window — the export keeps running and its progress stays visible in the editor."
                : undefined
            }
            onDismissJob={props.onDismissJob}
            onClose={() => props.onOpenChange(false)}
          />
        ) : (
          <>
            <div className="mt-3 flex max-h-[60vh] flex-col gap-3 overflow-y-auto pr-1 text-[12.5px]">
              {preset !== "gif" && preset !== "prores4444" && (
                <ContainerControl value={choice.container} onChange={(container) => onChoiceChange({ ...choice, container })} />
              )}
              <QualityCards
                name="export-preset"
                value={preset}
                onChange={(next) => onChoiceChange({ ...choice, preset: next })}
                blockedReason={(candidate) => presetBlockedReason(candidate, edit)}
                note={(candidate) =>
                  candidate === "4k" &&
                  recording.height > 0 &&
                  recording.height < 2160 && (
                    <span className="text-[11px] text-warning">Source is {recording.height}p — upscaling not recommended.</span>
                  )
                }
              />
              {targetCapable && (
                <div className="flex flex-col gap-1.5">
                  <label className="flex items-center justify-between font-medium">
                    Fit to a file size
                    <Switch
                      checked={choice.target_size_mb !== null}
                      onCheckedChange={(on) =>
                        onChoiceChange({ ...choice, target_size_mb: on ? targetWhenSwitchedOn(targetText) : null })
                      }
                    />
                  </label>
                  {choice.target_size_mb !== null && plan && (
                    <>
                      <div className="flex items-center gap-2">
                        <Input
                          aria-label="Target size in megabytes"
                          inputMode="decimal"
                          value={targetText}
                          className="h-7 w-24"
                          onChange={(event) => {
                            setTargetText(event.target.value);
                            const target = parseTargetSize(event.target.value);
                            if (target !== null) onChoiceChange({ ...choice, target_size_mb: target });
                          }}
                        />
                        <span>MB</span>
                        <span className="ml-auto text-muted-foreground tabular-nums">
                          {(plan.video_kbps / 1000).toFixed(1)} Mbps · up to {heightCap}p
                        </span>
                      </div>
                      {plan.clamped ? (
                        <Alert tone="warning">{`${choice.target_size_mb} MB is too small for ${formatDurationTenths(length)} of video. It will be exported at the lowest watchable quality, about ${plan.min_mb} MB.`}</Alert>
                      ) : (
                        <Alert tone="info">The bitrate is worked out from the length; the file lands at or a little under the size.</Alert>
                      )}
                    </>
                  )}
                </div>
              )}
              {hasCaptionText && preset !== "gif" && (
                <SubtitleControl
                  value={subtitleChoice}
                  onChange={setSubtitleChoice}
                  note={
                    subtitleChoice !== "none" && (
                      <Alert tone="info">Saved beside the video with the same name, timed to the edited video (cuts and speed included).</Alert>
                    )
                  }
                />
              )}
              <dl className="grid grid-cols-3 gap-2 rounded-lg bg-muted/60 p-2.5">
                {[
                  ["Range", trimmed ? `${formatDurationTenths(edit.start)} – ${formatDurationTenths(edit.end)}` : "Full recording"],
                  ["Duration", formatDurationTenths(length)],
                  ["Audio", audioSummary(edit, choice.preset)],
                ].map(([term, value]) => (
                  <div key={term}>
                    <dt className="text-[11px] text-muted-foreground">{term}</dt>
                    <dd className="font-medium" data-testid={`export-${term!.toLowerCase()}`}>
                      {value}
                    </dd>
                  </div>
                ))}
              </dl>
              {summary && <p className="text-muted-foreground">Edits: {summary}</p>}
              {length < 0.5 && (
                <Alert tone="warning">
                  Less than half a second is left after trimming and deleting segments. Restore a segment or widen the trim.
                </Alert>
              )}
              {blank && (
                <Alert tone="warning">A title or label has no text. Add text or remove it in the Text or Marks tab before exporting.</Alert>
              )}
              <Alert tone="info">{savedBesideNote(preset)}</Alert>
              {originalQualityNotes(preset, edit, trimmed, hasSound).map((note) => (
                <Alert key={note} tone="info">
                  {note}
                </Alert>
              ))}
              {transparent && (
                <Alert tone="info">The transparent background is kept in ProRes 4444 (.mov) and in Export Frame (PNG).</Alert>
              )}
              {preset === "gif" && edit.music && (
                <Alert tone="info">GIFs have no sound, so the background music isn't included.</Alert>
              )}
            </div>
            <DialogFooter>
              <Button variant="secondary" onClick={() => props.onOpenChange(false)}>
                Cancel
              </Button>
              <Button variant="primary" loading={starting} disabled={blocked} onClick={start}>
                Export
              </Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
