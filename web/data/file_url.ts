// Library files reach the page through the shell's asset protocol.

import { bridge } from "./bridge";
import type { Rect } from "./types";

// A version (a record's updated_at) makes a file rewritten under the same path load afresh.
export function fileUrl(path: string | null | undefined, version?: string | number | null): string | null {
  if (!path) return null;
  const url = bridge().convertFileSrc(path, "asset");
  if (version === undefined || version === null || version === "") return url;
  return `${url}${url.includes("?") ? "&" : "?"}v=${encodeURIComponent(String(version))}`;
}

// Where the host should place a share sheet: the control's rectangle in window CSS pixels.
export function shareAnchor(element: Element | null | undefined): Rect | null {
  if (!element) return null;
  const box = element.getBoundingClientRect();
  return { x: box.left, y: box.top, width: box.width, height: box.height };
}
