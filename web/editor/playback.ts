// Playback of an edit in the page: each frame the rate follows the speed, cuts are jumped over and the
// trim end loops or stops. Only arithmetic runs per frame; the edit is read through a reference.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";

import type { Edit } from "./edit";
import { createPlayhead } from "./playhead";
import { cutAt, speedAt } from "./time_map";

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// Where the playhead goes on this frame, or null to leave it; `stop` pauses on the trim end.
export function playbackStep(edit: Edit, t: number, loop: boolean): { seek: number | null; stop: boolean } {
  const cut = cutAt(edit.cuts, t);
  if (cut) return { seek: Math.min(cut.end, edit.end), stop: false };
  if (edit.end > 0 && t >= edit.end) return loop ? { seek: edit.start, stop: false } : { seek: edit.end, stop: true };
  return { seek: null, stop: false };
}

// The next time at which playback must jump or stop: a cut's start or the trim end.
export function nextBoundary(edit: Edit, t: number): number {
  const cut = edit.cuts.find((candidate) => candidate.start > t && candidate.start < edit.end);
  return cut ? cut.start : edit.end;
}

export const playbackRate = (edit: Edit, t: number) =>
  clamp((edit.speed > 0 ? edit.speed : 1) * speedAt(edit.speed_regions, t), 1 / 16, 16);

// Sets a rate the web view accepts: it refuses some, so the nearest allowed one wins.
function setRate(video: HTMLVideoElement, rate: number) {
  if (Math.abs(video.playbackRate - rate) <= 0.001) return;
  try {
    video.playbackRate = rate;
  } catch {
    try {
      video.playbackRate = clamp(rate, 0.125, 8);
    } catch {
      // The element keeps its last rate.
    }
  }
}

export function usePlayback(video: RefObject<HTMLVideoElement | null>, edit: Edit | null, loop: boolean) {
  const playhead = useMemo(createPlayhead, []);
  const setCurrentTime = playhead.set;
  const [playing, setPlaying] = useState(false);
  // Asked to play while the picture has no data to go on: shown as loading until it moves.
  const [loading, setLoading] = useState(false);
  const editRef = useRef(edit);
  editRef.current = edit;
  const loopRef = useRef(loop);
  loopRef.current = loop;

  useEffect(() => {
    if (!playing) return;
    let frame = 0;
    let timer = 0;
    const check = () => {
      const element = video.current;
      const current = editRef.current;
      if (!element || !current) return null;
      const t = element.currentTime;
      setRate(element, playbackRate(current, t));
      const step = playbackStep(current, t, loopRef.current);
      if (step.seek !== null) element.currentTime = step.seek;
      if (step.stop) {
        element.pause();
        setPlaying(false);
      }
      return { t: step.seek ?? t, element, current };
    };
    // Frames can be any distance apart on a busy machine, so the next boundary always has a timer of its
    // own, set again each frame and kept checking until the boundary is crossed.
    const watchBoundary = () => {
      const state = check();
      if (!state) return;
      window.clearTimeout(timer);
      const ahead = (nextBoundary(state.current, state.t) - state.t) / Math.max(state.element.playbackRate, 1 / 16);
      if (ahead > 0) timer = window.setTimeout(watchBoundary, Math.max(0, ahead * 1000 - 4));
      return state;
    };
    // A frame that finds no picture or edit (the preview being drawn anew) skips its turn; stopping
    // here would leave the clock still while the video plays on.
    const tick = () => {
      const state = watchBoundary();
      if (state) {
        setLoading(state.element.readyState < HTMLMediaElement.HAVE_FUTURE_DATA && !state.element.ended);
        setCurrentTime(state.t);
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [playing, video]);

  // While paused a change of speed sets the rate for the current time.
  useEffect(() => {
    const element = video.current;
    if (!playing && element && edit) setRate(element, playbackRate(edit, element.currentTime));
  }, [edit, playing, video]);

  // While the element is still seeking, only the newest target waits: dragging the playhead over a
  // long recording must not queue a decode for every pointer move.
  const waiting = useRef<number | null>(null);
  const seek = useCallback(
    (t: number) => {
      setCurrentTime(t);
      const element = video.current;
      if (!element) return;
      if (element.seeking) waiting.current = t;
      else element.currentTime = t;
    },
    [video, setCurrentTime],
  );

  const seeked = useCallback(() => {
    const element = video.current;
    if (!element) return;
    if (waiting.current !== null) {
      element.currentTime = waiting.current;
      waiting.current = null;
    } else if (element.paused) {
      setCurrentTime(element.currentTime);
    }
  }, [video, setCurrentTime]);

  const play = useCallback(async () => {
    const element = video.current;
    const current = editRef.current;
    if (!element || !current) return;
    const t = element.currentTime;
    if (t < current.start || t >= current.end - 0.05) seek(current.start);
    setRate(element, playbackRate(current, element.currentTime));
    // The promise settles only once the element has data to play from, which can take a while.
    setLoading(element.readyState < HTMLMediaElement.HAVE_FUTURE_DATA);
    try {
      await element.play();
    } catch (error) {
      // Paused again before the picture started: the pause is what the user asked for, not a failure.
      if (element.paused && error instanceof DOMException && error.name === "AbortError") return;
      throw error;
    } finally {
      setLoading(false);
    }
    setPlaying(true);
  }, [seek, video]);

  const pause = useCallback(() => {
    video.current?.pause();
    setPlaying(false);
    setLoading(false);
  }, [video]);

  return { playhead, time: playhead.get, setCurrentTime, playing, setPlaying, loading, play, pause, seek, seeked };
}
