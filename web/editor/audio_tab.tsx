// The "Audio" tab: the recording's own sound, its volume and fades.

import { Switch } from "../ui/switch";
import { Slider } from "../ui/slider";
import { Hint, PanelSection, PercentSlider } from "./fields";
import { MusicSection } from "./music_section";
import { switchRowClass, type TabProps } from "./panel_props";

const round1 = (value: number) => Math.round(value * 10) / 10;

export function AudioTab({ recording, edit, onApply, onPreview, onCommit }: TabProps) {
  const hasSound = recording.audio_enabled || recording.microphone_enabled;
  const fade = (key: "fade_in" | "fade_out", label: string) => (
    <div className="flex flex-col gap-1">
      <div className="flex justify-between text-[11.5px] text-muted-foreground">
        <span>{label}</span>
        <span className="tabular-nums">{edit.fades[key].toFixed(1)} s</span>
      </div>
      <Slider
        thumbLabel={label}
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
          <span>Mute the recording's sound</span>
          <Switch checked={edit.mute} onCheckedChange={(mute) => onApply({ ...edit, mute })} />
        </label>
        <PercentSlider
          label="Volume"
          value={edit.volume}
          step={5}
          onPreview={(volume) => onPreview({ ...edit, volume: Math.round(volume * 20) / 20 })}
          onCommit={onCommit}
        />
      </PanelSection>
      <PanelSection title="Fades">
        {fade("fade_in", "Fade in")}
        {fade("fade_out", "Fade out")}
        <label className={switchRowClass}>
          <span>Smooth the sound at cuts</span>
          <Switch
            checked={edit.fades.cut_fade > 0}
            onCheckedChange={(on) => onApply({ ...edit, fades: { ...edit.fades, cut_fade: on ? 0.02 : 0 } })}
          />
        </label>
        <Hint>Fades apply to the exported video's start and end.</Hint>
      </PanelSection>
      <MusicSection
        music={edit.music}
        hasVoice={hasSound && !edit.mute}
        onApply={(music) => onApply({ ...edit, music })}
        onPreview={(music) => onPreview({ ...edit, music })}
        onCommit={onCommit}
      />
    </>
  );
}
