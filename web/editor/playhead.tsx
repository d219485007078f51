// The playhead's time lives outside React state, so a frame of playback or scrubbing repaints only the
// few things that show it (the playhead line, the time text, zoom and titles), never the panels.

import { formatDurationTenths } from "../data/format";
import { createStore, useStore, type Store } from "../data/store";

export type Playhead = Store<number>;

export const createPlayhead = (): Playhead => createStore(0);

export function usePlayheadTime<T = number>(playhead: Playhead, select: (t: number) => T = (t) => t as T): T {
  return useStore(playhead, select);
}

export function PlayheadTime({ playhead, seconds = false }: { playhead: Playhead; seconds?: boolean }) {
  const t = usePlayheadTime(playhead, (value) => (seconds ? value.toFixed(1) : formatDurationTenths(value)));
  return <>{seconds ? `${t}s` : t}</>;
}
