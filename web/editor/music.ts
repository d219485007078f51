// Background music over an output of D seconds: how long it plays, where in the file it is at a time,
// and how loud, with its fades and (in the editor) lowered under speech.

import type { MusicTrack } from "./edit_types";
import { duckGain, type Stretch } from "./preview_sound";

const clamp01 = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0);

export function musicPlayLength(outputDuration: number, musicDuration: number, offset: number, repeat: boolean): number {
  const available = Math.max(0, musicDuration - Math.max(0, offset));
  if (available <= 0.01 || !(outputDuration > 0)) return 0;
  return repeat ? outputDuration : Math.min(outputDuration, available);
}

export function musicTimeAt(t: number, music: MusicTrack, outputDuration: number): number | null {
  const length = musicPlayLength(outputDuration, music.duration, music.offset, music.repeat);
  if (t < 0 || t >= length) return null;
  const available = Math.max(0, music.duration - Math.max(0, music.offset));
  return Math.max(0, music.offset) + (music.repeat ? t % available : t);
}

export function musicGainAt(t: number, length: number, music: MusicTrack, speech: readonly Stretch[] = []): number {
  if (t < 0 || t > length) return 0;
  let gain = clamp01(music.volume);
  if (music.fade_in > 0 && t < music.fade_in) gain *= t / music.fade_in;
  if (music.fade_out > 0 && t > length - music.fade_out) gain *= (length - t) / music.fade_out;
  if (music.duck) gain *= duckGain(t, speech, music.duck.amount);
  return clamp01(gain);
}

// The music object as an export takes it; none for no music or music turned all the way down.
export function musicForExport(music: MusicTrack | null | undefined) {
  if (!music || !(music.volume > 1e-6)) return null;
  const { path, volume, fade_in, fade_out, repeat, offset, duck } = music;
  return { path, volume, fade_in, fade_out, repeat, offset, duck };
}

export const defaultDuck = { amount: 0.7, threshold_db: -35 };

export function chosenMusic(
  chosen: { path: string; name: string; duration_seconds?: number },
  previous: MusicTrack | null,
  hasVoice: boolean,
): MusicTrack {
  return {
    path: chosen.path,
    name: chosen.name,
    duration: chosen.duration_seconds ?? 0,
    volume: previous?.volume ?? 0.35,
    fade_in: previous?.fade_in ?? 1,
    fade_out: previous?.fade_out ?? 2,
    repeat: previous?.repeat ?? true,
    offset: 0,
    duck: previous ? previous.duck : hasVoice ? defaultDuck : null,
  };
}
