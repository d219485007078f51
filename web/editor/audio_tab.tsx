// The "Audio" tab: the recording's own sound, its volume and fades.

import { useState } from "react";

import { api } from "../data/commands";
import { formatDurationTenths } from "../data/format";
import { showErrorToast } from "../data/notices";
import { Button } from "../ui/button";
import { Switch } from "../ui/switch";
import { Slider } from "../ui/slider";
import { Hint, PanelSection, PercentSlider } from "./fields";
import { MusicSection } from "./music_section";
import { switchRowClass, type TabProps } from "./panel_props";
import { openProposals } from "./time_map";

const round1 = (value: number) => Math.round(value * 10) / 10;

function SilenceSection(props: TabProps) {
  const { recording, edit } = props;
  const [threshold, setThreshold] = useState(-40);
  const [shortest, setShortest] = useState(1);
  const [padding, setPadding] = useState(0.15);
  const [searched, setSearched] = useState(false);
  const [busy, setBusy] = useState(false);
  const maxPadding = Math.max(0, Math.floor((shortest / 2 - 0.05) * 20) / 20);
  const open = openProposals(edit.start, edit.end, edit.cuts, props.silences ?? []);
  const find = async () => {
    setBusy(true);
    try {
      const found = await api.detectSilence(recording.id, { threshold_db: threshold, min_silence_seconds: shortest, padding_seconds: Math.min(padding, maxPadding) });
      props.onSilencesFound?.(found);
      setSearched(true);
    } catch (error) {
      showErrorToast(error, "Couldn't look for silences");
    } finally {
      setBusy(false);
    }
  };
  const slider = (label: string, value: number, min: number, max: number, step: number, text: string, onChange: (value: number) => void) => (
    <div className="flex flex-col gap-1">
      <div className="flex justify-between text-[11.5px] text-muted-foreground">
        <span>{label}</span>
        <span className="tabular-nums">{text}</span>
      </div>
      <Slider thumbLabel={label} min={min} max={max} step={step} value={[value]} onValueChange={([next]) => onChange(Math.round((next ?? min) / step) * step)} />
    </div>
  );
  return (
    <PanelSection title="Cut Silence">
      <Hint>Finds pauses by volume alone and proposes them as cuts. Nothing is removed until you accept.</Hint>
      {slider("Quieter than", threshold, -60, -20, 1, `${threshold} dB`, setThreshold)}
      {slider("For at least", shortest, 0.5, 5, 0.1, `${shortest.toFixed(1)} s`, (value) => {
        setShortest(value);
        setPadding((current) => Math.min(current, Math.max(0, Math.floor((value / 2 - 0.05) * 20) / 20)));
      })}
      {slider("Keep at each edge", Math.min(padding, maxPadding), 0, maxPadding, 0.05, `${Math.min(padding, maxPadding).toFixed(2)} s`, setPadding)}
      <Button size="sm" loading={busy} onClick={find}>
        Find Silences
      </Button>
      {searched && open.length === 0 && <Hint>No pauses that long and that quiet are left to cut.</Hint>}
      {open.length > 0 && (
        <div className="flex flex-col gap-1 rounded-lg bg-muted/60 p-2 text-[12px]">
          <div className="flex items-center justify-between">
            <span>
              {open.length} {open.length === 1 ? "silence" : "silences"} · {formatDurationTenths(open.reduce((sum, range) => sum + range.end - range.start, 0))}
            </span>
            <Button size="xs" onClick={() => props.onCutSilences?.(open)}>
              Cut All
            </Button>
          </div>
          {open.map((range) => (
            <div key={range.start} className="flex items-center justify-between tabular-nums">
              {formatDurationTenths(range.start)} – {formatDurationTenths(range.end)}
              <Button size="xs" variant="ghost" onClick={() => props.onCutSilences?.([range])}>
                Cut
              </Button>
            </div>
          ))}
          <Hint>They're marked on the timeline too. Undo brings any back.</Hint>
        </div>
      )}
    </PanelSection>
  );
}

export function AudioTab(props: TabProps) {
  const { recording, edit, duration, onApply, onPreview, onCommit } = props;
  const hasSound = recording.audio_enabled || recording.microphone_enabled;
  const trimmed = edit.start > 0 || edit.end < duration;
  const quiet = !hasSound || edit.mute;
  const fade = (key: "fade_in" | "fade_out", label: string) => (
    <div className="flex flex-col gap-1">
      <div className="flex justify-between text-[11.5px] text-muted-foreground">
        <span>{label}</span>
        <span className="tabular-nums">{edit.fades[key] > 0 ? `${edit.fades[key].toFixed(1)} s` : "Off"}</span>
      </div>
      <Slider
        thumbLabel={label}
        disabled={!hasSound || edit.mute}
        min={0}
        max={10}
        step={0.1}
        value={[edit.fades[key]]}
        onValueChange={([value]) => onPreview({ ...edit, fades: { ...edit.fades, [key]: round1(value ?? 0) } })}
        onValueCommit={onCommit}
      />
    </div>
  );
  return (
    <>
      <PanelSection title="Sound">
        <label className={switchRowClass}>
          <span>
            Mute audio
            <Hint>{hasSound ? "Remove the recording's own sound from the export (background music stays)." : "This recording has no audio track."}</Hint>
          </span>
          <Switch checked={edit.mute} disabled={!hasSound} onCheckedChange={(mute) => onApply({ ...edit, mute })} />
        </label>
        <PercentSlider
          label="Volume"
          disabled={quiet}
          value={edit.volume}
          step={5}
          onPreview={(volume) => onPreview({ ...edit, volume: Math.round(volume * 20) / 20 })}
          onCommit={onCommit}
        />
        <Hint>{edit.mute ? "Audio is muted in the export." : "Lowers every audio track in the export. 100% keeps the original level."}</Hint>
      </PanelSection>
      <PanelSection title="Fades">
        {fade("fade_in", "Fade in")}
        {fade("fade_out", "Fade out")}
        <label className={switchRowClass}>
          <span>
            Smooth cuts
            <Hint>A short 20 ms fade out and in at every cut (not a crossfade — the timing doesn't change), so joins don't click. In a project, also where one take meets the next.</Hint>
          </span>
          <Switch
            checked={edit.fades.cut_fade > 0}
            disabled={quiet}
            onCheckedChange={(on) => onApply({ ...edit, fades: { ...edit.fades, cut_fade: on ? 0.02 : 0 } })}
          />
        </label>
      </PanelSection>
      <MusicSection
        music={edit.music}
        hasVoice={hasSound && !edit.mute}
        onApply={(music) => onApply({ ...edit, music })}
        onPreview={(music) => onPreview({ ...edit, music })}
        onCommit={onCommit}
      />
      {hasSound ? <SilenceSection {...props} /> : (
        <PanelSection title="Cut Silence">
          <Hint>This recording has no audio track, so there is no silence to find.</Hint>
        </PanelSection>
      )}
      <PanelSection title="Extract Audio">
        <Hint>Save the {trimmed ? "trimmed range's" : "recording's"} audio as a separate file next to the original.</Hint>
        <Button size="sm" disabled={!hasSound || props.exportRunning} onClick={props.onExtractAudio}>
          Extract Audio
        </Button>
      </PanelSection>
    </>
  );
}
