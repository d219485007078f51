// A caption track's edits: adding, splitting, merging and retiming segments, and its exchange with the
// stored transcript. Times are rounded to hundredths; each operation gives a new track or null.

import type { Transcript, TranscriptInput } from "../data/types";
import { defaultCaptionStyle, type CaptionSegment, type CaptionStyle, type CaptionTrack } from "./edit";

const round2 = (value: number) => Math.round(value * 100) / 100;
const minimum = 0.2;
const maxText = 300;
const sorted = (segments: CaptionSegment[]) => [...segments].sort((a, b) => a.start - b.start);
const newId = () => crypto.randomUUID();

export const emptyTrack = (language: string): CaptionTrack => ({ language, segments: [], style: { ...defaultCaptionStyle }, burn_in: true });

export function addCaption(track: CaptionTrack, t: number, duration: number): CaptionTrack | null {
  const start = round2(Math.max(0, t));
  if (track.segments.some((segment) => segment.start <= start && start < segment.end)) return null;
  const next = track.segments.filter((segment) => segment.start >= start).reduce((earliest, segment) => Math.min(earliest, segment.start), Infinity);
  const end = round2(Math.min(duration, next, start + 2));
  if (end - start < minimum - 1e-9) return null;
  return { ...track, segments: sorted([...track.segments, { id: newId(), start, end, text: "" }]) };
}

export function splitCaption(track: CaptionTrack, id: string, t: number): CaptionTrack | null {
  const segment = track.segments.find((candidate) => candidate.id === id);
  if (!segment) return null;
  const at = round2(t);
  if (at - segment.start < minimum - 1e-9 || segment.end - at < minimum - 1e-9) return null;
  const words = segment.text.trim().split(/\s+/).filter(Boolean);
  if (words.length < 2) return null;
  const fraction = (at - segment.start) / (segment.end - segment.start);
  const kept = Math.min(words.length - 1, Math.max(1, Math.round(words.length * fraction)));
  const first = { ...segment, end: at, text: words.slice(0, kept).join(" ") };
  const second = { id: newId(), start: at, end: segment.end, text: words.slice(kept).join(" ") };
  return { ...track, segments: sorted([...track.segments.filter((candidate) => candidate.id !== id), first, second]) };
}

export function mergeCaption(track: CaptionTrack, id: string): CaptionTrack | null {
  const segments = sorted(track.segments);
  const index = segments.findIndex((segment) => segment.id === id);
  if (index < 0 || index >= segments.length - 1) return null;
  const here = segments[index]!;
  const next = segments[index + 1]!;
  const text = `${here.text.trim()} ${next.text.trim()}`.trim().slice(0, maxText);
  segments.splice(index, 2, { ...here, end: next.end, text });
  return { ...track, segments };
}

export function retimeCaption(track: CaptionTrack, id: string, start: number, end: number, duration: number): CaptionTrack | null {
  const segments = sorted(track.segments);
  const index = segments.findIndex((segment) => segment.id === id);
  if (index < 0) return null;
  const low = index > 0 ? segments[index - 1]!.end : 0;
  const high = index < segments.length - 1 ? segments[index + 1]!.start : duration;
  const from = round2(Math.max(low, Math.min(start, high - minimum)));
  const to = round2(Math.min(high, Math.max(end, from + minimum)));
  if (to - from < minimum - 1e-9) return null;
  segments[index] = { ...segments[index]!, start: from, end: to };
  return { ...track, segments };
}

export const setCaptionText = (track: CaptionTrack, id: string, text: string): CaptionTrack => ({
  ...track,
  segments: track.segments.map((segment) => (segment.id === id ? { ...segment, text: text.slice(0, maxText) } : segment)),
});

export const deleteCaption = (track: CaptionTrack, id: string): CaptionTrack => ({
  ...track,
  segments: track.segments.filter((segment) => segment.id !== id),
});

// The segment with text at a time: a binary search, since the preview asks every frame.
export function captionAt(segments: readonly CaptionSegment[], t: number): CaptionSegment | undefined {
  let low = 0;
  let high = segments.length - 1;
  let found = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (segments[middle]!.start <= t) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  // Segments do not overlap, so only the last one starting at or before t can hold it.
  const segment = found >= 0 ? segments[found] : undefined;
  return segment && t < segment.end && segment.text.trim() !== "" ? segment : undefined;
}

export function trackFromTranscript(transcript: Transcript): CaptionTrack {
  return {
    language: transcript.language,
    segments: sorted(transcript.segments.map((segment) => ({ id: newId(), start: segment.start, end: segment.end, text: segment.text }))),
    style: { ...defaultCaptionStyle, ...(transcript.style as Partial<CaptionStyle>) },
    burn_in: transcript.burn_in,
  };
}

export function transcriptInput(track: CaptionTrack): TranscriptInput {
  return {
    language: track.language,
    style: { ...track.style },
    burn_in: track.burn_in,
    segments: track.segments.filter((segment) => segment.text.trim() !== "").map(({ start, end, text }) => ({ start, end, text })),
  };
}
