// Background music: chosen from a file the host copies, with its volume, fades, start and repeat, and
// lowered under the voice. The editor's Audio tab and the project screen share it.

import { Music } from "lucide-react";

import { api } from "../data/commands";
import { formatDurationTenths } from "../data/format";
import { showErrorToast } from "../data/notices";
import { Button } from "../ui/button";
import { Slider } from "../ui/slider";
import { Switch } from "../ui/switch";
import type { MusicTrack } from "./edit";
import { Hint, PanelSection, PercentSlider } from "./fields";
import { chosenMusic, defaultDuck } from "./music";
import { switchRowClass } from "./panel_props";

export function MusicSection({
  music,
  hasVoice,
  note,
  onApply,
  onPreview,
  onCommit,
}: {
  music: MusicTrack | null;
  hasVoice: boolean;
  note?: string;
  onApply: (music: MusicTrack | null) => void;
  onPreview: (music: MusicTrack | null) => void;
  onCommit: () => void;
}) {
  const choose = async () => {
    try {
      const chosen = await api.chooseMedia("audio");
      if (chosen) onApply(chosenMusic(chosen, music, hasVoice));
    } catch (error) {
      showErrorToast(error, "Couldn't use that music");
    }
  };
  const seconds = (label: string, key: "fade_in" | "fade_out" | "offset", max: number, text: (value: number) => string) =>
    music && (
      <div className="flex flex-col gap-1">
        <div className="flex justify-between text-[11.5px] text-muted-foreground">
          <span>{label}</span>
          <span className="tabular-nums">{text(music[key])}</span>
        </div>
        <Slider
          thumbLabel={label}
          min={0}
          max={max}
          step={0.5}
          value={[Math.min(max, music[key])]}
          onValueChange={([value]) => onPreview({ ...music, [key]: value ?? 0 })}
          onValueCommit={onCommit}
        />
      </div>
    );
  return (
    <PanelSection
      title="Background Music"
      action={
        music && (
          <Button size="xs" variant="ghost" onClick={() => onApply(null)}>
            Remove
          </Button>
        )
      }
    >
      {!music ? (
        <>
          <Hint>{note ?? "A music file from this computer. Nothing is downloaded; kovane capture keeps its own copy."}</Hint>
          <Button size="sm" onClick={choose}>
            <Music aria-hidden /> Choose Music…
          </Button>
        </>
      ) : (
        <>
          {note && <Hint>{note}</Hint>}
          <div className="flex items-center justify-between gap-2 text-[12px]">
            <span className="min-w-0 truncate" title={music.name}>
              {music.name} · {formatDurationTenths(music.duration)}
            </span>
            <Button size="xs" onClick={choose}>
              Choose Another…
            </Button>
          </div>
          <PercentSlider label="Music volume" value={music.volume} step={5} onPreview={(volume) => onPreview({ ...music, volume })} onCommit={onCommit} />
          {seconds("Fade in", "fade_in", 30, (value) => `${value.toFixed(1)} s`)}
          {seconds("Fade out", "fade_out", 30, (value) => `${value.toFixed(1)} s`)}
          {seconds("Start the music at", "offset", Math.max(0, Math.floor(music.duration - 1)), formatDurationTenths)}
          <label className={switchRowClass}>
            <span>
              Repeat to the end
              <Hint>Off: it plays once and stops (never past the video).</Hint>
            </span>
            <Switch checked={music.repeat} onCheckedChange={(repeat) => onApply({ ...music, repeat })} />
          </label>
          <label className={switchRowClass}>
            <span>
              Lower under the voice
              <Hint>{hasVoice ? "Turns the music down whenever the recording's own sound is on." : "This has no sound of its own to lower it under."}</Hint>
            </span>
            <Switch checked={music.duck !== null} disabled={!hasVoice} onCheckedChange={(on) => onApply({ ...music, duck: on ? defaultDuck : null })} />
          </label>
          {music.duck && (
            <PercentSlider
              label="Lower by"
              value={music.duck.amount}
              step={5}
              onPreview={(amount) => onPreview({ ...music, duck: { ...music.duck!, amount } })}
              onCommit={onCommit}
            />
          )}
        </>
      )}
    </PanelSection>
  );
}
