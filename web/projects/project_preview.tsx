// The run-through: each take played as trimmed, with cuts skipped and speed applied, stills shown for
// their time, and the project's music under everything.

import { Pause, Play } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";

import { useChosenPicture } from "../data/chosen_picture";
import { fileUrl } from "../data/file_url";
import { formatDurationTenths } from "../data/format";
import { musicGainAt, musicPlayLength, musicTimeAt } from "../editor/music";
import { keptRanges, speedAt, TimeMap, cutAt } from "../editor/time_map";
import { Button } from "../ui/button";
import { useReleasedMediaRef } from "../ui/media_release";
import { cssUrl } from "../editor/stage";
import {
  clipTitle,
  spanAt,
  stillUnreadable,
  takeEdit,
  type ImageClip,
  type ProjectDocument,
  type Span,
  type Takes,
} from "./project_document";

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// A still as the export draws it, or why it cannot be.
function StillStage({ still }: { still: ImageClip }) {
  const picture = useChosenPicture(still.path);
  if (picture.isError) {
    return (
      <p className="absolute inset-0 flex items-center justify-center px-6 text-center text-[13px] text-white/70" role="status">
        {stillUnreadable}
      </p>
    );
  }
  return (
    <div
      role="img"
      aria-label={still.name}
      className="absolute inset-0 bg-center bg-no-repeat"
      style={{ backgroundImage: picture.data ? cssUrl(picture.data) : undefined, backgroundSize: still.fit === "fill" ? "cover" : "contain" }}
    />
  );
}

export function ProjectPreview({
  doc,
  recordings,
  spans,
  duration,
  onTime,
}: {
  doc: ProjectDocument;
  recordings: Takes;
  spans: Span[];
  duration: number;
  onTime: (seconds: number) => void;
}) {
  const [time, setTime] = useState(0);
  const [playing, setPlaying] = useState(false);
  const video = useRef<HTMLVideoElement>(null);
  const music = useRef<HTMLAudioElement>(null);
  const videoElement = useReleasedMediaRef(video);
  const musicElement = useReleasedMediaRef(music);
  const state = useRef({ time, doc, recordings, spans, duration });
  state.current = { time, doc, recordings, spans, duration };

  const at = spanAt(spans, time);
  const clip = at ? doc.clips.find((candidate) => candidate.id === at.id) : undefined;
  const recording = clip?.kind === "recording" ? recordings.get(clip.recording_id) : undefined;
  const take = useMemo(() => {
    if (!clip || clip.kind !== "recording" || !recording) return null;
    const edit = takeEdit(clip, recording);
    return { edit, map: new TimeMap(keptRanges(edit.start, edit.end, edit.cuts), edit.speed_regions, edit.speed) };
  }, [clip, recording]);

  const seek = (target: number) => {
    const next = clamp(target, 0, Math.max(0, duration - 0.01));
    setTime(next);
    onTime(next);
  };

  // The take's video follows the run-through whenever the clip changes or its metadata arrives.
  const align = () => {
    const element = video.current;
    if (!element || !take || !at) return;
    const target = take.map.sourceTime(at.offset) ?? take.edit.start;
    if (Math.abs(element.currentTime - target) > 0.2) element.currentTime = target;
    element.muted = take.edit.mute;
    element.volume = clamp(take.edit.volume, 0, 1);
  };
  useEffect(align, [clip?.id, take]);

  useEffect(() => {
    if (!playing) return;
    let frame = 0;
    let last = performance.now();
    const tick = (now: number) => {
      const dt = (now - last) / 1000;
      last = now;
      const { time: f, doc: document, recordings: takes, spans: allSpans, duration: total } = state.current;
      const here = spanAt(allSpans, f);
      const current = here ? document.clips.find((candidate) => candidate.id === here.id) : undefined;
      if (!here || !current) {
        setPlaying(false);
        return;
      }
      let next = f + dt;
      const element = video.current;
      const known = current.kind === "recording" ? takes.get(current.recording_id) : undefined;
      if (current.kind === "recording" && known && element) {
        const edit = takeEdit(current, known);
        const map = new TimeMap(keptRanges(edit.start, edit.end, edit.cuts), edit.speed_regions, edit.speed);
        if (element.paused) void element.play().catch(() => undefined);
        const cut = cutAt(edit.cuts, element.currentTime);
        if (cut) element.currentTime = Math.min(cut.end, edit.end);
        element.playbackRate = clamp(edit.speed * speedAt(edit.speed_regions, element.currentTime), 1 / 16, 16);
        const out = map.outputTime(element.currentTime);
        const base = f - here.offset;
        next = out !== null ? base + out : f + dt;
        if (element.currentTime >= edit.end - 0.02) next = base + map.duration;
      }
      if (next >= total) {
        setTime(0);
        onTime(0);
        setPlaying(false);
        return;
      }
      if (spanAt(allSpans, next)?.id !== here.id) element?.pause();
      setTime(next);
      onTime(next);
      const audio = music.current;
      const track = document.music;
      if (audio && track) {
        const m = musicTimeAt(next, track, total);
        if (m === null) audio.pause();
        else {
          if (Math.abs(audio.currentTime - m) > 0.2) audio.currentTime = m;
          audio.volume = musicGainAt(next, musicPlayLength(total, track.duration, track.offset, track.repeat), track);
          if (audio.paused) void audio.play().catch(() => undefined);
        }
      }
      frame = requestAnimationFrame(tick);
    };
    frame = requestAnimationFrame(tick);
    return () => {
      cancelAnimationFrame(frame);
      video.current?.pause();
      music.current?.pause();
    };
  }, [playing, onTime]);

  const source = recording ? fileUrl(recording.edit_file_path ?? recording.file_path, recording.updated_at) : null;
  const still = clip?.kind === "image" ? clip : null;
  const onBar = (event: MouseEvent<HTMLDivElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    seek(((event.clientX - box.left) / (box.width || 1)) * duration);
  };
  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === "ArrowRight") seek(time + 1);
    else if (event.key === "ArrowLeft") seek(time - 1);
    else return;
    event.preventDefault();
  };

  return (
    <div className="card-surface flex flex-col gap-2 p-3">
      <div className="relative aspect-video overflow-hidden rounded-lg bg-[#0b0b0e]">
        {still ? (
          <StillStage still={still} />
        ) : source ? (
          <video ref={videoElement} src={source} playsInline preload="auto" className="absolute inset-0 size-full object-contain" onLoadedMetadata={align} />
        ) : (
          <p className="absolute inset-0 flex items-center justify-center text-[13px] text-white/70">
            {clip ? "This take is no longer in the library." : "Nothing to play."}
          </p>
        )}
        {doc.music && <audio ref={musicElement} src={fileUrl(doc.music.path) ?? undefined} preload="auto" hidden />}
      </div>
      <div className="flex items-center gap-2">
        <Button
          size="icon"
          variant="primary"
          className="rounded-full"
          aria-label={playing ? "Pause" : "Play"}
          disabled={!(duration > 0)}
          onClick={() => setPlaying((value) => !value)}
        >
          {playing ? <Pause aria-hidden /> : <Play aria-hidden />}
        </Button>
        <span className="text-[12px] tabular-nums">
          {formatDurationTenths(time)} <span className="text-muted-foreground">/ {formatDurationTenths(duration)}</span>
        </span>
      </div>
      <div
        role="slider"
        tabIndex={0}
        aria-label="Project position"
        aria-valuemin={0}
        aria-valuemax={Math.round(duration * 10) / 10}
        aria-valuenow={Math.round(time * 10) / 10}
        onClick={onBar}
        onKeyDown={onKey}
        className="relative flex h-7 overflow-hidden rounded-md bg-muted focus-visible:outline-2 focus-visible:outline-ring"
      >
        {spans.map((span) => {
          const spanClip = doc.clips.find((candidate) => candidate.id === span.id)!;
          return (
            <div
              key={span.id}
              title={clipTitle(spanClip, recordings)}
              className={spanClip.kind === "image" ? "border-r border-card bg-warning/40" : "border-r border-card bg-primary/40"}
              style={{ width: `${duration > 0 ? (span.length / duration) * 100 : 0}%` }}
            />
          );
        })}
        <span className="absolute inset-y-0 w-0.5 bg-danger" style={{ left: `${duration > 0 ? (time / duration) * 100 : 0}%` }} />
      </div>
      <p className="text-[11.5px] text-muted-foreground">
        A run-through of the order and timing. Each take's frame, marks, zooms and camera show in its own editor and in the export.
      </p>
    </div>
  );
}
