// The captions of the "Text" tab: made on this computer from the recording's sound or typed by hand,
// styled, and edited segment by segment in a list that draws only the rows in view.

import { useQuery } from "@tanstack/react-query";
import { useVirtualizer } from "@tanstack/react-virtual";
import { GitMerge, Plus, Scissors, Trash2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { api } from "../data/commands";
import { subscribeEvent } from "../data/events";
import { formatDurationTenths } from "../data/format";
import { notice, showErrorToast } from "../data/notices";
import type { CaptionLanguages } from "../data/types";
import { Button } from "../ui/button";
import { ConfirmDialog } from "../ui/dialog";
import { ProgressBar } from "../ui/progress_bar";
import { SegmentedControl } from "../ui/segmented_control";
import { Select } from "../ui/select";
import { Switch } from "../ui/switch";
import { TextArea } from "../ui/text_area";
import { addCaption, deleteCaption, emptyTrack, mergeCaption, retimeCaption, setCaptionText, splitCaption, trackFromTranscript } from "./captions";
import type { CaptionTrack, Edit } from "./edit";
import { Hint, PanelSection, TimeField } from "./fields";
import { switchRowClass, type TabProps } from "./panel_props";
import { PlayheadTime, usePlayheadTime } from "./playhead";
import { TurnOnInSettings } from "./settings_link";

export function languageOptions(languages: CaptionLanguages | undefined) {
  return (languages?.languages ?? []).map((language) => ({
    value: language.id,
    label:
      language.status === "installed"
        ? language.name
        : `${language.name} — ${language.status === "not_installed" ? "not on this computer" : "no on-device speech"}`,
    disabled: language.status !== "installed",
  }));
}

function SegmentList({ track, props, onTrack }: { track: CaptionTrack; props: TabProps; onTrack: (track: CaptionTrack, preview?: boolean) => void }) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({ count: track.segments.length, getScrollElement: () => scroller.current, estimateSize: () => 92, overscan: 4 });
  const currentIndex = usePlayheadTime(props.playhead, (t) => track.segments.findIndex((segment) => segment.start <= t && t < segment.end));
  // The segment last focused shows its times for typing.
  const [picked, setPicked] = useState<string | null>(null);
  const retime = (id: string, start: number, end: number) => {
    const next = retimeCaption(track, id, start, end, props.duration);
    if (next) onTrack(next);
  };
  const refuseSplit = () =>
    notice.warning("Can't split this caption", { description: "Move the playhead between two words, at least 0.2 s from either end." });
  return (
    <div ref={scroller} className="max-h-[360px] overflow-y-auto" aria-label="Captions">
      <div className="relative" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => {
          const segment = track.segments[row.index]!;
          return (
            <div
              key={segment.id}
              data-index={row.index}
              ref={virtualizer.measureElement}
              className="absolute inset-x-0 pb-1.5"
              style={{ transform: `translateY(${row.start}px)` }}
            >
              <div
                onFocus={() => setPicked(segment.id)}
                className={`flex flex-col gap-1 rounded-lg p-1.5 ${row.index === currentIndex ? "bg-primary/10 ring-1 ring-primary/40" : "bg-muted/60"}`}
              >
                <div className="flex items-center gap-1 text-[11px]">
                  <button
                    type="button"
                    aria-label={`Go to caption ${row.index + 1} at ${formatDurationTenths(segment.start)}`}
                    onClick={() => props.onSeek?.(segment.start + 0.01)}
                    className="tabular-nums text-muted-foreground hover:text-foreground"
                  >
                    {formatDurationTenths(segment.start)} – {formatDurationTenths(segment.end)}
                  </button>
                  <span className="ml-auto flex gap-0.5">
                    <Button
                      size="icon-sm"
                      variant="ghost"
                      aria-label="Split at the playhead"
                      onClick={() => {
                        const next = splitCaption(track, segment.id, props.playhead.get());
                        if (next) onTrack(next);
                        else refuseSplit();
                      }}
                    >
                      <Scissors aria-hidden />
                    </Button>
                    <Button
                      size="icon-sm"
                      variant="ghost"
                      aria-label="Merge with the next caption"
                      disabled={row.index === track.segments.length - 1}
                      onClick={() => {
                        const next = mergeCaption(track, segment.id);
                        if (next) onTrack(next);
                      }}
                    >
                      <GitMerge aria-hidden />
                    </Button>
                    <Button size="icon-sm" variant="ghost" aria-label="Delete caption" onClick={() => onTrack(deleteCaption(track, segment.id))}>
                      <Trash2 aria-hidden />
                    </Button>
                  </span>
                </div>
                <TextArea
                  aria-label={`Caption ${row.index + 1}`}
                  placeholder="Type the caption"
                  maxLength={300}
                  rows={Math.min(4, Math.max(1, Math.ceil(segment.text.length / 34)))}
                  value={segment.text}
                  onChange={(event) => onTrack(setCaptionText(track, segment.id, event.target.value), true)}
                  onBlur={(event) => {
                    // What the field holds is what is kept, whatever changed the captions meanwhile.
                    const text = event.currentTarget.value;
                    props.onApply((current) => (current.captions ? { ...current, captions: setCaptionText(current.captions, segment.id, text) } : current));
                  }}
                  className="w-full resize-none rounded-md border border-border bg-card px-1.5 py-1 text-[12px]"
                />
                {segment.id === picked && (
                  <div className="flex gap-2">
                    <TimeField
                      label="From"
                      decimals={2}
                      value={segment.start}
                      check={(value) => (value < 0 ? "Can't be negative." : value > segment.end - 0.2 + 1e-9 ? "Must be before “To”." : null)}
                      onCommit={(start) => retime(segment.id, start, segment.end)}
                    />
                    <TimeField
                      label="To"
                      decimals={2}
                      value={segment.end}
                      check={(value) =>
                        value < segment.start + 0.2 - 1e-9 ? "Show it for at least 0.2 s." : value > props.duration + 1e-6 ? "Past the end." : null
                      }
                      onCommit={(end) => retime(segment.id, segment.start, end)}
                    />
                  </div>
                )}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}

export function CaptionsSection(props: TabProps & { captionsOn: boolean }) {
  const { recording, edit, duration, playhead, onApply, onPreview } = props;
  const track = edit.captions;
  const hasSound = recording.audio_enabled || recording.microphone_enabled;
  const languages = useQuery({ queryKey: ["caption-languages"], queryFn: api.getCaptionLanguages, staleTime: 60_000, enabled: props.captionsOn, retry: false });
  const [picked, setPicked] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const [progress, setProgress] = useState(0);
  const [asking, setAsking] = useState<"again" | "delete" | null>(null);
  const language = picked ?? track?.language ?? languages.data?.default_id ?? null;
  const installed = languages.data?.languages.find((entry) => entry.id === language)?.status === "installed";

  useEffect(() => {
    if (!working) return;
    return subscribeEvent<{ recording_id: string; progress: number }>("transcription://progress", (payload) => {
      if (payload.recording_id === recording.id) setProgress(payload.progress);
    });
  }, [working, recording.id]);

  const withTrack = (next: CaptionTrack | null, preview = false) => (preview ? onPreview : onApply)({ ...edit, captions: next } as Edit);

  const make = async () => {
    if (!language) return;
    setWorking(true);
    setProgress(0);
    try {
      const transcript = await api.transcribeRecording(recording.id, language);
      const made = trackFromTranscript(transcript);
      props.onCaptionsMade?.(made);
      if (made.segments.length === 0) notice.warning("No speech was found in this recording", { description: "Check the language, or type captions by hand." });
    } catch (error) {
      showErrorToast(error, "Couldn't make captions");
    } finally {
      setWorking(false);
    }
  };

  if (!props.captionsOn) {
    return (
      <PanelSection title="Captions">
        <Hint>Captions and subtitle files can be made from the recording's sound by speech recognition, on this computer only. It's off until you turn it on.</Hint>
        <Button size="sm" asChild>
          <TurnOnInSettings />
        </Button>
      </PanelSection>
    );
  }

  const languageSelect = (
    <>
      <Select aria-label="Captions language" value={language ?? undefined} placeholder="Language" options={languageOptions(languages.data)} onValueChange={setPicked} />
      {languages.isError && <Hint>{(languages.error as { message?: string }).message || "The languages on this computer couldn't be read."}</Hint>}
      {languages.data && languages.data.default_id === null && <Hint>No language's speech files are on this computer yet.</Hint>}
    </>
  );

  return (
    <PanelSection
      title="Captions"
      action={
        track && (
          <span className="flex gap-1">
            <Button size="xs" variant="ghost" disabled={working || !hasSound} onClick={() => setAsking("again")}>
              Make Again
            </Button>
            <Button size="icon-sm" variant="ghost" aria-label="Delete captions" onClick={() => setAsking("delete")}>
              <Trash2 aria-hidden />
            </Button>
          </span>
        )
      }
    >
      <Hint>Made by speech recognition on this computer. Your sound never leaves it.</Hint>
      {working && (
        <div className="flex flex-col gap-1.5 rounded-lg bg-muted/60 p-2 text-[12px]">
          <div className="flex items-center justify-between">
            Listening on this computer…
            <Button size="xs" variant="ghost" onClick={() => api.cancelTranscription(recording.id).catch(() => undefined)}>
              Cancel
            </Button>
          </div>
          <ProgressBar value={progress} label="Making captions" />
        </div>
      )}
      {!track && !working && (
        <>
          {hasSound ? (
            <>
              {languageSelect}
              <Button size="sm" disabled={!language || !installed} onClick={make}>
                Make Captions
              </Button>
            </>
          ) : (
            <Hint>This recording has no sound to make captions from.</Hint>
          )}
          <Button size="sm" variant="ghost" onClick={() => withTrack(emptyTrack(language ?? languages.data?.default_id ?? "en-US"))}>
            Type captions by hand instead
          </Button>
        </>
      )}
      {track && (
        <>
          <label className={switchRowClass}>
            <span>
              Draw into the video
              <Hint>{track.burn_in ? "Every export shows them." : "Off: only a subtitle file carries them (choose it when you export)."}</Hint>
            </span>
            <Switch checked={track.burn_in} onCheckedChange={(burn_in) => withTrack({ ...track, burn_in })} />
          </label>
          <SegmentedControl
            size="sm"
            aria-label="Caption size"
            value={track.style.size}
            options={[
              { value: "small", label: "S" },
              { value: "medium", label: "M" },
              { value: "large", label: "L" },
            ]}
            onValueChange={(size) => withTrack({ ...track, style: { ...track.style, size: size as CaptionTrack["style"]["size"] } })}
          />
          <SegmentedControl
            size="sm"
            aria-label="Caption position"
            value={track.style.position}
            options={[
              { value: "bottom", label: "Bottom" },
              { value: "top", label: "Top" },
            ]}
            onValueChange={(position) => withTrack({ ...track, style: { ...track.style, position: position as "bottom" | "top" } })}
          />
          <Select
            aria-label="Caption font"
            value={track.style.font}
            options={[
              { value: "system", label: "System" },
              { value: "rounded", label: "Rounded" },
              { value: "serif", label: "Serif" },
              { value: "mono", label: "Mono" },
            ]}
            onValueChange={(font) => withTrack({ ...track, style: { ...track.style, font: font as CaptionTrack["style"]["font"] } })}
          />
          <label className={switchRowClass}>
            <span>Background box</span>
            <Switch checked={track.style.box} onCheckedChange={(box) => withTrack({ ...track, style: { ...track.style, box } })} />
          </label>
          <div className="flex items-center justify-between text-[12px]">
            <span>
              {track.segments.length} {track.segments.length === 1 ? "caption" : "captions"}
            </span>
            <Button
              size="xs"
              onClick={() => {
                const next = addCaption(track, playhead.get(), duration);
                if (next) withTrack(next);
                else notice.warning("There's already a caption at the playhead — move it first.");
              }}
            >
              <Plus aria-hidden /> Add at <PlayheadTime playhead={playhead} seconds />
            </Button>
          </div>
          <SegmentList track={track} props={props} onTrack={(next, preview) => withTrack(next, preview)} />
          {track.segments.length > 0 && <Hint>Times are in the recording; cuts and speed changes move them in the export, like titles.</Hint>}
        </>
      )}
      <ConfirmDialog
        open={asking === "again"}
        onOpenChange={(open) => !open && setAsking(null)}
        title="Make the captions again?"
        description="The words are listened to again on this computer and replace the ones here, including any fixes. Their look stays."
        confirmLabel="Make Again"
        destructive={false}
        onConfirm={() => {
          setAsking(null);
          void make();
        }}
      />
      <ConfirmDialog
        open={asking === "delete"}
        onOpenChange={(open) => !open && setAsking(null)}
        title="Delete these captions?"
        description="They are removed from this recording. The recording itself is unchanged."
        confirmLabel="Delete Captions"
        onConfirm={async () => {
          setAsking(null);
          try {
            await api.deleteTranscript(recording.id);
            props.onCaptionsRemoved?.();
          } catch (error) {
            showErrorToast(error, "Couldn't delete the captions");
          }
        }}
      />
    </PanelSection>
  );
}
