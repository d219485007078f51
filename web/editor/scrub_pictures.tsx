// While the playhead is dragged the video is not asked to seek at every move (a seek of a large
// recording takes far longer than a frame): a small picture made beforehand is shown for where the
// playhead is, and the exact picture is sought once the drag ends.

import { useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState, type CSSProperties, type RefObject } from "react";

import { api } from "../data/commands";
import { fileUrl } from "../data/file_url";
import { createStore, type Store } from "../data/store";
import type { PreviewFrames } from "../data/types";
import type { Playhead } from "./playhead";

export interface Tile {
  sheet: number;
  x: number;
  y: number;
}

// The picture nearest a time: its sheet and where it sits on it, in pixels.
export function tileAt(frames: PreviewFrames, t: number): Tile | null {
  if (frames.count < 1 || !(frames.interval_seconds > 0) || !Number.isFinite(t)) return null;
  const index = Math.min(frames.count - 1, Math.max(0, Math.round(t / frames.interval_seconds)));
  const sheet = frames.sheets.findIndex((candidate) => index >= candidate.first && index < candidate.first + candidate.count);
  if (sheet < 0) return null;
  const inSheet = index - frames.sheets[sheet]!.first;
  return {
    sheet,
    x: (inSheet % frames.columns) * frames.tile_width,
    y: Math.floor(inSheet / frames.columns) * frames.tile_height,
  };
}

// Whether the playhead is being dragged; kept outside React state so a drag re-renders nothing.
export type ScrubState = Store<boolean>;
export const createScrubState = (): ScrubState => createStore(false);

export interface ScrubPictures {
  frames: PreviewFrames;
  sheets: HTMLImageElement[];
}

// The pictures of the file the preview plays, asked for once the editor has shown its first picture,
// and decoded before they are used.
export function useScrubPictures(recordingId: string, source: "recording" | "screen", wanted: boolean): ScrubPictures | null {
  const query = useQuery({
    queryKey: ["recordings", "previews", recordingId, source],
    queryFn: () => api.getPreviewFrames(recordingId, source),
    staleTime: Number.POSITIVE_INFINITY,
    retry: false,
    enabled: wanted,
  });
  const [pictures, setPictures] = useState<ScrubPictures | null>(null);
  useEffect(() => {
    const frames = query.data;
    setPictures(null);
    if (!frames) return;
    let live = true;
    const sheets = frames.sheets.map((sheet) => {
      const image = new Image();
      image.src = fileUrl(sheet.path) ?? "";
      return image;
    });
    Promise.all(sheets.map((image) => image.decode())).then(
      () => live && setPictures({ frames, sheets }),
      // Without them a drag seeks the video as it goes.
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [query.data]);
  return pictures;
}

// Laid over the video exactly where it is, shown from the start of a drag until the video shows the
// picture sought at its end.
export function ScrubLayer({
  pictures,
  scrub,
  playhead,
  videoRef,
  style,
}: {
  pictures: ScrubPictures;
  scrub: ScrubState;
  playhead: Playhead;
  videoRef: RefObject<HTMLVideoElement | null>;
  style: CSSProperties;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const element = canvas.current;
    const context = element?.getContext("2d");
    if (!element || !context) return;
    const { frames, sheets } = pictures;
    let shown = "";
    const draw = () => {
      const tile = tileAt(frames, playhead.get());
      const key = tile ? `${tile.sheet}:${tile.x}:${tile.y}` : "";
      if (!tile || key === shown) return;
      shown = key;
      // Read by the editor's benchmark: the time whose picture is shown.
      element.dataset.shownTime = String(Math.round(playhead.get() / frames.interval_seconds) * frames.interval_seconds);
      context.drawImage(sheets[tile.sheet]!, tile.x, tile.y, frames.tile_width, frames.tile_height, 0, 0, element.width, element.height);
    };
    let hideOnSeeked: (() => void) | null = null;
    const follow = () => {
      const video = videoRef.current;
      if (scrub.get()) {
        if (hideOnSeeked) video?.removeEventListener("seeked", hideOnSeeked);
        hideOnSeeked = null;
        draw();
        element.style.visibility = "visible";
        // The picture covers the video; a video left to paint under it costs a frame's time.
        if (video) video.style.visibility = "hidden";
        return;
      }
      if (element.style.visibility !== "visible" || hideOnSeeked) return;
      // The last picture stays until the video has the exact one.
      hideOnSeeked = () => {
        element.style.visibility = "hidden";
        if (videoRef.current) videoRef.current.style.visibility = "";
        hideOnSeeked = null;
      };
      if (video?.seeking) video.addEventListener("seeked", hideOnSeeked, { once: true });
      else hideOnSeeked();
    };
    const stopPlayhead = playhead.subscribe(() => scrub.get() && draw());
    const stopScrub = scrub.subscribe(follow);
    return () => {
      stopPlayhead();
      stopScrub();
      if (hideOnSeeked) videoRef.current?.removeEventListener("seeked", hideOnSeeked);
      if (videoRef.current) videoRef.current.style.visibility = "";
    };
  }, [pictures, scrub, playhead, videoRef]);
  return (
    <canvas
      ref={canvas}
      aria-hidden
      width={pictures.frames.tile_width}
      height={pictures.frames.tile_height}
      className="pointer-events-none absolute block max-w-none"
      style={{ ...style, visibility: "hidden" }}
      data-testid="scrub-picture"
      data-interval={pictures.frames.interval_seconds}
    />
  );
}
