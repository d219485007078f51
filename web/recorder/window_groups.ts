// Windows filtered by a search and grouped by application, for the recorder's window picker and the
// screenshots' window menu.

import type { CaptureWindow } from "../data/types";

export interface WindowGroup {
  key: string;
  label: string;
  bundleId: string;
  windows: CaptureWindow[];
}

export function matchesWindowFilter(window: CaptureWindow, filter: string): boolean {
  const needle = filter.trim().toLowerCase();
  if (needle === "") return true;
  return window.title.toLowerCase().includes(needle) || window.app_name.toLowerCase().includes(needle);
}

// Windows of an application without a bundle id are grouped by its name. The screenshots' menu names
// a nameless application "Unknown App" and lists an application's visible windows before its hidden ones.
export function groupWindowsByApp(
  windows: readonly CaptureWindow[],
  filter: string,
  options: { unknownLabel?: string; onScreenFirst?: boolean } = {},
): WindowGroup[] {
  const groups = new Map<string, WindowGroup>();
  for (const window of windows) {
    if (!matchesWindowFilter(window, filter)) continue;
    const key = window.bundle_id !== "" ? `bundle:${window.bundle_id}` : `name:${window.app_name}`;
    let group = groups.get(key);
    if (!group) {
      const label = window.app_name !== "" ? window.app_name : (options.unknownLabel ?? "");
      group = { key, label, bundleId: window.bundle_id, windows: [] };
      groups.set(key, group);
    }
    group.windows.push(window);
  }
  const result = [...groups.values()];
  if (options.onScreenFirst) {
    for (const group of result) {
      // A stable sort keeps the host's order within the visible and within the hidden windows.
      group.windows.sort((a, b) => Number(b.is_on_screen) - Number(a.is_on_screen));
    }
  }
  return result.sort((a, b) => a.label.localeCompare(b.label));
}
