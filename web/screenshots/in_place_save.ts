// When a PNG screenshot's automatic save runs, and what survives the reload that follows it.

import type { AnnotationDocument, AnnotationShape } from "./annotation_document";

export const quietDelayMs = 800;
export const longestRetryMs = 30_000;

// 800 ms after the last change; after failures the wait doubles, up to 30 s.
export function saveDelay(failures: number): number {
  return Math.min(longestRetryMs, quietDelayMs * 2 ** Math.max(0, failures));
}

// Shapes drawn while a save ran are not in the picture it wrote; they go over the reloaded picture.
export function carriedShapes(sent: AnnotationDocument, current: AnnotationDocument): AnnotationShape[] {
  const baked = new Set(sent.shapes.map((shape) => shape.id));
  return current.shapes.filter((shape) => !baked.has(shape.id));
}
