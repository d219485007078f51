// The preview's sound and its followers. The main video is the clock: the separate camera and the
// recording's own sound (when the screen plays without it) follow it, the sound takes the edit's
// volume, fades and smooth cuts, and the music plays beside it, lowered under speech. Per frame this
// does only arithmetic; the edit is read through a reference.

import { useEffect, useMemo, useRef, type RefObject } from "react";

import type { Edit } from "./edit";
import { follow } from "./follow";
import { musicGainAt, musicPlayLength, musicTimeAt } from "./music";
import { volumeAt, type Stretch } from "./preview_sound";
import { keptRanges, TimeMap } from "./time_map";

export interface PreviewMedia {
  video: RefObject<HTMLVideoElement | null>;
  // The element that carries the recording's sound: the companion audio, or the video itself.
  sound: RefObject<HTMLMediaElement | null>;
  followers: RefObject<HTMLMediaElement | null>[];
  music: RefObject<HTMLAudioElement | null>;
}

const clamp01 = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0);
const musicDrift = 0.15;

export function useTimeMap(edit: Edit): TimeMap {
  const { start, end, cuts, speed_regions: regions, speed } = edit;
  return useMemo(() => new TimeMap(keptRanges(start, end, cuts), regions, speed), [start, end, cuts, regions, speed]);
}

export function usePreviewMedia(media: PreviewMedia, edit: Edit, map: TimeMap, speech: readonly Stretch[]) {
  const joins = useMemo(() => map.joins, [map]);
  const state = useRef({ edit, map, joins, speech });
  state.current = { edit, map, joins, speech };
  const frame = useRef(0);

  const controls = useMemo(() => {
    const setSound = () => {
      const video = media.video.current;
      const sound = media.sound.current;
      if (!video || !sound) return;
      const { edit: current, map: timeMap, joins: cutJoins } = state.current;
      const t = timeMap.outputTime(video.currentTime);
      sound.volume = clamp01(t === null ? current.volume : volumeAt(t, timeMap.duration, current.volume, current.fades, cutJoins));
    };

    const setMusic = () => {
      const video = media.video.current;
      const music = media.music.current;
      const track = state.current.edit.music;
      if (!video || !music || !track) return;
      const { map: timeMap, speech: stretches } = state.current;
      const duration = timeMap.duration;
      const u = timeMap.outputTime(video.currentTime);
      const n = u === null ? null : musicTimeAt(u, track, duration);
      const hasData = music.readyState >= HTMLMediaElement.HAVE_METADATA;
      if (video.paused || n === null || u === null) {
        if (!music.paused) music.pause();
        if (n !== null && hasData) music.currentTime = n;
        return;
      }
      if (hasData && Math.abs(music.currentTime - n) > musicDrift) music.currentTime = n;
      music.volume = musicGainAt(u, musicPlayLength(duration, track.duration, track.offset, track.repeat), track, stretches);
      if (music.paused) music.play().catch(() => undefined);
    };

    const followAll = (jump: boolean) => {
      const video = media.video.current;
      if (!video) return;
      for (const follower of media.followers) if (follower.current) follow(video, follower.current, jump);
    };

    const tick = () => {
      setSound();
      setMusic();
      frame.current = media.video.current && !media.video.current.paused ? requestAnimationFrame(tick) : 0;
    };
    const startFrames = () => {
      if (!frame.current) frame.current = requestAnimationFrame(tick);
    };
    const stopFrames = () => {
      cancelAnimationFrame(frame.current);
      frame.current = 0;
    };

    return {
      setSound,
      setMusic,
      followAll,
      stopFrames,
      // Spread on the main video.
      handlers: {
        onPlay: () => {
          followAll(false);
          setSound();
          setMusic();
          startFrames();
        },
        onPause: () => {
          stopFrames();
          followAll(false);
          setSound();
          setMusic();
        },
        onSeeking: () => followAll(true),
        onSeekedMedia: () => {
          followAll(true);
          setSound();
          setMusic();
        },
        onRateChange: () => followAll(false),
        onTimeUpdate: () => followAll(false),
      },
      // A follower that has just learnt its length goes to the main time at once.
      onFollowerMetadata: () => followAll(true),
      onMusicMetadata: () => setMusic(),
    };
  }, [media]);

  // Followers are checked four times a second as well, so a slow one is caught up while playing.
  const hasFollowers = media.followers.length > 0;
  useEffect(() => {
    if (!hasFollowers) return;
    const timer = window.setInterval(() => controls.followAll(false), 250);
    return () => window.clearInterval(timer);
  }, [controls, hasFollowers]);

  useEffect(() => controls.stopFrames, [controls]);

  // A change of the volume while paused is heard at once, as the plain volume.
  useEffect(() => {
    const video = media.video.current;
    const sound = media.sound.current;
    if (video?.paused && sound) sound.volume = clamp01(edit.volume);
  }, [edit.volume, media]);

  // A change of the music (another file, offset or volume) while paused puts it where it belongs.
  useEffect(() => {
    if (media.video.current?.paused) controls.setMusic();
  }, [edit.music, map, controls, media]);

  return controls;
}
