// Exporting a whole project: quality, container, a target size and subtitle files, or the running job.

import { ShieldCheck } from "lucide-react";
import { useEffect, useState } from "react";

import { formatDurationTenths } from "../data/format";
import type { ExportJob } from "../data/types";
import type { ExportPreset } from "../editor/edit";
import { Alert } from "../library/export_dialog";
import { ContainerControl, ExportJobView, QualityCards, SubtitleControl } from "../library/export_form_parts";
import { exportPresetOptions, parseTargetSize, subtitleFilesFor, type SubtitleChoice, type SubtitleFiles } from "../library/export_request";
import { Button } from "../ui/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "../ui/dialog";
import { Input } from "../ui/input";
import { Switch } from "../ui/switch";

const offered = exportPresetOptions.filter((option) => option.value !== "passthrough");

export function ProjectExportDialog(props: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  duration: number;
  transparent: boolean;
  blocked: string | null;
  hasCaptions: boolean;
  job: ExportJob | null;
  onStart: (preset: ExportPreset, container: "mp4" | "mov", target: number | null, subtitles: SubtitleFiles | undefined) => Promise<boolean>;
  onDismissJob: () => void;
}) {
  const { duration, transparent } = props;
  const [preset, setPreset] = useState<ExportPreset>("1080p");
  const [container, setContainer] = useState<"mp4" | "mov">("mp4");
  const [target, setTarget] = useState<number | null>(null);
  const [targetText, setTargetText] = useState("25");
  const [subtitles, setSubtitles] = useState<SubtitleChoice>("none");
  const [starting, setStarting] = useState(false);
  useEffect(() => {
    if (transparent && preset !== "prores4444") setPreset("prores4444");
  }, [transparent, preset]);

  const tooLongForGif = duration > 120.5;
  const reason = (candidate: ExportPreset) =>
    transparent && candidate !== "prores4444" ? "No transparency here." : candidate === "gif" && tooLongForGif ? "Longer than 2 minutes." : null;
  const targetCapable = !["gif", "prores4444", "audio_only"].includes(preset);
  const disabled = props.blocked !== null || duration < 0.5 || (preset === "gif" && tooLongForGif) || (transparent && preset !== "prores4444");
  const job = props.job && props.job.preset !== "audio_only" ? props.job : null;

  const start = async () => {
    setStarting(true);
    try {
      await props.onStart(
        preset,
        preset === "prores4444" ? "mov" : container,
        preset !== "gif" && preset !== "prores4444" ? target : null,
        props.hasCaptions ? subtitleFilesFor(subtitles) : undefined,
      );
    } finally {
      setStarting(false);
    }
  };

  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent className="max-w-[34rem]">
        <DialogHeader>
          <DialogTitle>Export Project</DialogTitle>
          <DialogDescription>One file: every take with its own edits, in order, on the first take's frame.</DialogDescription>
        </DialogHeader>
        {job ? (
          <ExportJobView
            job={job}
            onDismissJob={props.onDismissJob}
            onClose={() => props.onOpenChange(false)}
          />
        ) : (
          <>
            <div className="mt-3 flex max-h-[60vh] flex-col gap-3 overflow-y-auto pr-1 text-[12.5px]">
              {preset !== "gif" && preset !== "prores4444" && <ContainerControl value={container} onChange={setContainer} />}
              <QualityCards name="project-preset" value={preset} onChange={setPreset} blockedReason={reason} offered={offered} />
              {targetCapable && (
                <div className="flex flex-col gap-1.5">
                  <label className="flex items-center justify-between font-medium">
                    Fit to a file size
                    <Switch
                      checked={target !== null}
                      onCheckedChange={(on) => {
                        setTarget(on ? 25 : null);
                        if (on) setTargetText("25");
                      }}
                    />
                  </label>
                  {target !== null && (
                    <div className="flex items-center gap-2">
                      <Input
                        aria-label="Target size in megabytes"
                        inputMode="decimal"
                        className="h-7 w-24"
                        value={targetText}
                        onChange={(event) => setTargetText(event.target.value)}
                        onBlur={() => {
                          const value = parseTargetSize(targetText);
                          if (value !== null) setTarget(value);
                        }}
                      />
                      MB
                    </div>
                  )}
                </div>
              )}
              {props.hasCaptions && preset !== "gif" && (
                <SubtitleControl value={subtitles} onChange={setSubtitles} note={<Alert tone="info">Every take's captions, moved to where the take starts.</Alert>} />
              )}
              <dl className="grid grid-cols-2 gap-2 rounded-lg bg-muted/60 p-2.5">
                <div>
                  <dt className="text-[11px] text-muted-foreground">Length</dt>
                  <dd className="font-medium">{formatDurationTenths(duration)}</dd>
                </div>
                <div>
                  <dt className="text-[11px] text-muted-foreground">Saved to</dt>
                  <dd className="font-medium">Your recordings folder</dd>
                </div>
              </dl>
              {props.blocked && (
                <p role="alert" className="text-danger">
                  {props.blocked}
                </p>
              )}
              <Alert tone="info">
                A project is always re-encoded (no Original quality). Each take's own background music isn't used — the project's music plays under everything.
              </Alert>
              <p className="flex gap-1.5 text-[11.5px] text-muted-foreground">
                <ShieldCheck className="size-3.5 shrink-0" aria-hidden /> The takes are only read; nothing in your library is changed.
              </p>
            </div>
            <DialogFooter>
              <Button variant="secondary" onClick={() => props.onOpenChange(false)}>
                Cancel
              </Button>
              <Button variant="primary" loading={starting} disabled={disabled} onClick={start}>
                Export
              </Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}
