// The recordings library's sections, sorts, totals, empty states and grid geometry.

import { formatBytes } from "../data/format";
import type { Recording, RecordingSection } from "../data/types";

export const librarySections: { value: RecordingSection; label: string }[] = [
  { value: "all", label: "All" },
  { value: "today", label: "Today" },
  { value: "week", label: "This Week" },
  { value: "favorites", label: "Favorites" },
];

export function sectionFromParam(param: string | null): RecordingSection {
  return param === "today" || param === "week" || param === "favorites" ? param : "all";
}

export type LibrarySort = "newest" | "oldest" | "largest" | "longest";

const createdTime = (recording: Recording) => {
  const time = Date.parse(recording.created_at);
  return Number.isNaN(time) ? 0 : time;
};

export const librarySortOptions: { value: LibrarySort; label: string }[] = [
  { value: "newest", label: "Newest" },
  { value: "oldest", label: "Oldest" },
  { value: "largest", label: "Largest" },
  { value: "longest", label: "Longest" },
];

// A sorted copy; Array.prototype.sort is stable, so ties keep the host's order. Each recording's
// key is read once, not at every comparison: a library holds thousands.
export function sortRecordings(recordings: readonly Recording[], sort: LibrarySort): Recording[] {
  const key: Record<LibrarySort, (recording: Recording) => number> = {
    newest: (recording) => -createdTime(recording),
    oldest: createdTime,
    // The screen file alone: the camera track is not counted when sorting.
    largest: (recording) => -recording.file_size,
    longest: (recording) => -recording.duration_seconds,
  };
  const read = key[sort] ?? key.newest;
  const keyed = recordings.map((recording, index) => ({ recording, index, key: read(recording) }));
  keyed.sort((a, b) => a.key - b.key || a.index - b.index);
  return keyed.map((entry) => entry.recording);
}

// "1 recording", "0 results", "1,234 screenshots": the noun takes an "s" unless the count is exactly 1.
export function countText(count: number, noun: string): string {
  return `${count.toLocaleString("en-US")} ${noun}${count === 1 ? "" : "s"}`;
}

export const totalBytes = (items: readonly { file_size: number }[]) =>
  items.reduce((sum, item) => sum + (Number.isFinite(item.file_size) ? item.file_size : 0), 0);

export function librarySubtitle(list: readonly Recording[] | undefined, search: string, failed: boolean): string {
  if (list) return `${countText(list.length, search !== "" ? "result" : "recording")} · ${formatBytes(totalBytes(list))}`;
  return failed ? "Couldn't load your library" : "Loading…";
}

export type EmptyKind = "search" | "favorites" | "recent" | "all";

export interface LibraryEmpty {
  kind: EmptyKind;
  title: string;
  description: string;
}

export function libraryEmptyState(section: RecordingSection, search: string): LibraryEmpty {
  if (search !== "") {
    return {
      kind: "search",
      title: "No results",
      description:
        section === "all" ? `No recordings match “${search}”.` : `No recordings match “${search}” in this section.`,
    };
  }
  if (section === "favorites") {
    return {
      kind: "favorites",
      title: "No favorites yet",
      description: "Star the recordings you want to find quickly and they'll appear here.",
    };
  }
  if (section === "today" || section === "week") {
    return {
      kind: "recent",
      title: section === "today" ? "Nothing recorded today" : "Nothing recorded this week",
      description: "New recordings show up here as soon as they're saved.",
    };
  }
  return {
    kind: "all",
    title: "No recordings yet",
    description: "Your screen recordings will appear here, ready to play, edit, and analyze.",
  };
}

export const viewModeKey = "kovane.recordings.view";
export type ViewMode = "grid" | "list";

export function readViewMode(storage: Pick<Storage, "getItem"> | undefined): ViewMode {
  try {
    return storage?.getItem(viewModeKey) === "list" ? "list" : "grid";
  } catch {
    return "grid";
  }
}

export function writeViewMode(storage: Pick<Storage, "setItem"> | undefined, mode: ViewMode): void {
  try {
    storage?.setItem(viewModeKey, mode);
  } catch {
    // A full or refused storage only forgets the choice.
  }
}

// A card: 1 px border and 8 px padding around a 16:9 (or 16:10) picture, and a 64 px text block.
export const recordingCardHeight = (width: number) => 74 + ((width - 18) * 9) / 16;
export const screenshotCardHeight = (width: number) => 74 + ((width - 18) * 10) / 16;

export interface GridLayout {
  columns: number;
  columnWidth: number;
  rowHeight: number;
  pitch: number;
  rows: number;
}

export function gridLayout(
  width: number,
  count: number,
  options: { minItemWidth: number; columnGap: number; rowGap: number; columns?: number; itemHeight: (w: number) => number },
): GridLayout {
  const columns = Math.max(
    1,
    options.columns ?? Math.floor((width + options.columnGap) / (options.minItemWidth + options.columnGap)),
  );
  if (width <= 0) return { columns, columnWidth: 0, rowHeight: 0, pitch: options.rowGap, rows: 0 };
  const columnWidth = (width - options.columnGap * (columns - 1)) / columns;
  const rowHeight = Math.ceil(options.itemHeight(columnWidth));
  return { columns, columnWidth, rowHeight, pitch: rowHeight + options.rowGap, rows: Math.ceil(count / columns) };
}

// The camera track belongs to the recording's size wherever a size is shown (but not in sorting).
export const recordingBytes = (recording: Pick<Recording, "file_size" | "camera_track_size">) =>
  recording.file_size + (recording.camera_track_size ?? 0);
