// The command palette's fixed rows, its fuzzy matching and where a search hit leads.

import { formatDuration } from "./format";
import type { SearchHit } from "./types";

export interface FixedRow {
  label: string;
  // Hidden text the typed text is matched against.
  match: string;
  route?: string;
}

export const actionRows: FixedRow[] = [
  { label: "Open Screen Recorder", match: "Open Screen Recorder full screen", route: "/record/screen" },
  { label: "Record a Window…", match: "Record Window", route: "/record/window" },
  { label: "Record an Area…", match: "Record Area", route: "/record/area" },
  // Takes a screenshot instead of opening a route.
  { label: "Screenshot the Screen Under the Pointer", match: "Screenshot capture" },
];

export const navigateRows: FixedRow[] = [
  { label: "Open Recordings", match: "Open Recordings library", route: "/recordings" },
  { label: "Open Screenshots", match: "Open Screenshots", route: "/screenshots" },
  { label: "Open Settings", match: "Open Settings preferences", route: "/settings" },
];

// 0 when the query's characters do not all appear in order; otherwise up to 1, higher when the
// matched characters lie closer together and nearer the start.
export function fuzzyScore(text: string, query: string): number {
  const needle = query.trim().toLowerCase();
  if (needle === "") return 1;
  const haystack = text.toLowerCase();
  let best = 0;
  for (let start = haystack.indexOf(needle[0]!); start !== -1; start = haystack.indexOf(needle[0]!, start + 1)) {
    let position = start;
    let matched = 1;
    while (matched < needle.length) {
      position = haystack.indexOf(needle[matched]!, position + 1);
      if (position === -1) break;
      matched += 1;
    }
    if (matched < needle.length) break;
    const span = position - start + 1;
    best = Math.max(best, 1 / (1 + (span - needle.length) + start / 10));
  }
  return best;
}

// The row whose words match the text best, or null when none does; the first of equals wins.
export function bestFixedRow(rows: readonly FixedRow[], query: string): FixedRow | null {
  let best: FixedRow | null = null;
  let bestScore = 0;
  for (const row of rows) {
    const score = fuzzyScore(row.match, query);
    if (score > bestScore) {
      best = row;
      bestScore = score;
    }
  }
  return best;
}

// The route a hit opens, or null when it leads nowhere.
export function hitRoute(hit: SearchHit): string | null {
  // A screenshot found opens in the annotation editor, where it is shown whole.
  if (hit.kind === "screenshot") return hit.screenshot_id ? `/screenshots/${encodeURIComponent(hit.screenshot_id)}/edit` : "/screenshots";
  if (!hit.recording_id) return null;
  const base = `/recordings/${encodeURIComponent(hit.recording_id)}`;
  return typeof hit.start_seconds === "number" ? `${base}?t=${Math.floor(hit.start_seconds)}` : base;
}

export function hitKindLabel(hit: SearchHit): string {
  const kind = hit.kind === "screenshot" ? "Screenshot" : "Recording";
  return typeof hit.start_seconds === "number" ? `${kind} · ${formatDuration(hit.start_seconds)}` : kind;
}

export interface TextPart {
  text: string;
  match: boolean;
}

// Splits outside text around case-insensitive occurrences of the query, so matches can be marked
// with elements and the text itself is never read as markup.
export function highlightParts(text: string, query: string): TextPart[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return [{ text, match: false }];
  const lower = text.toLowerCase();
  // Lower-casing that changes the length would shift the positions: show the text plain.
  if (lower.length !== text.length) return [{ text, match: false }];
  const parts: TextPart[] = [];
  let from = 0;
  for (let at = lower.indexOf(needle); at !== -1; at = lower.indexOf(needle, from)) {
    if (at > from) parts.push({ text: text.slice(from, at), match: false });
    parts.push({ text: text.slice(at, at + needle.length), match: true });
    from = at + needle.length;
  }
  if (from < text.length || parts.length === 0) parts.push({ text: text.slice(from), match: false });
  return parts;
}
