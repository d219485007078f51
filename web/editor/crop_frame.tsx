// The crop frame on the preview: dims what the crop leaves out and, while adjusting, moves and resizes
// the crop by pointer and arrow keys.

import type { KeyboardEvent } from "react";

import type { Rect } from "../data/types";
import { usePointerDrag } from "../ui/pointer_drag";

const clampCrop = (crop: Rect): Rect => {
  const width = Math.min(1, Math.max(0.1, crop.width));
  const height = Math.min(1, Math.max(0.1, crop.height));
  return {
    x: Math.min(1 - width, Math.max(0, crop.x)),
    y: Math.min(1 - height, Math.max(0, crop.y)),
    width,
    height,
  };
};

// A left or top corner moves its edge and keeps the opposite one; a right or bottom corner grows the crop.
function resizedCrop(c: Rect, corner: string | null, dx: number, dy: number): Rect {
  if (!corner) return { ...c, x: c.x + dx, y: c.y + dy };
  const next = { ...c };
  if (corner.includes("l")) {
    const x = Math.min(c.x + c.width - 0.1, Math.max(0, c.x + dx));
    next.width = c.x + c.width - x;
    next.x = x;
  } else next.width = Math.min(1 - c.x, Math.max(0.1, c.width + dx));
  if (corner.includes("t")) {
    const y = Math.min(c.y + c.height - 0.1, Math.max(0, c.y + dy));
    next.height = c.y + c.height - y;
    next.y = y;
  } else next.height = Math.min(1 - c.y, Math.max(0.1, c.height + dy));
  return next;
}

export function CropFrame({
  crop,
  editing,
  onPreview,
  onCommit,
}: {
  crop: Rect;
  editing: boolean;
  onPreview: (crop: Rect) => void;
  onCommit: () => void;
}) {
  const drag = usePointerDrag<string | null, Rect>({
    area: "[data-crop-area]",
    begin: () => (editing ? crop : null),
    move: (corner, c, dx, dy) => onPreview(clampCrop(resizedCrop(c, corner, dx, dy))),
    end: onCommit,
  });
  const nudge = (event: KeyboardEvent) => {
    const step = event.shiftKey ? 0.05 : 0.01;
    const moves: Record<string, [number, number]> = {
      ArrowLeft: [-step, 0],
      ArrowRight: [step, 0],
      ArrowUp: [0, -step],
      ArrowDown: [0, step],
    };
    const delta = moves[event.key];
    if (!delta || !editing) return;
    event.preventDefault();
    onPreview(clampCrop({ ...crop, x: crop.x + delta[0], y: crop.y + delta[1] }));
    onCommit();
  };
  const dim = editing ? "rgb(0 0 0 / 0.6)" : "rgb(0 0 0 / 0.45)";
  return (
    <div className="pointer-events-none absolute inset-0" data-crop-area>
      <div
        role={editing ? "group" : undefined}
        tabIndex={editing ? 0 : -1}
        aria-label={editing ? "Crop area. Drag to move, drag corners to resize, arrow keys to nudge." : undefined}
        onKeyDown={nudge}
        {...drag(null)}
        className={editing ? "pointer-events-auto absolute cursor-move" : "absolute"}
        style={{
          left: `${crop.x * 100}%`,
          top: `${crop.y * 100}%`,
          width: `${crop.width * 100}%`,
          height: `${crop.height * 100}%`,
          boxShadow: `0 0 0 9999px ${dim}`,
          border: editing ? "2px solid white" : "2px dashed rgb(255 255 255 / 0.7)",
        }}
      >
        {editing &&
          ["tl", "tr", "bl", "br"].map((corner) => (
            <span
              key={corner}
              {...drag(corner)}
              className="absolute size-4 rounded-sm bg-white"
              style={{
                left: corner.includes("l") ? -8 : undefined,
                right: corner.includes("r") ? -8 : undefined,
                top: corner.includes("t") ? -8 : undefined,
                bottom: corner.includes("b") ? -8 : undefined,
                cursor: corner === "tl" || corner === "br" ? "nwse-resize" : "nesw-resize",
              }}
            />
          ))}
      </div>
    </div>
  );
}
