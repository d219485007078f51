// Moving and resizing the edited mark on the preview, and aiming a zoom by clicking where it should
// look. Both work in fractions of the box they are laid over.

import { useRef, type PointerEvent } from "react";

import type { Rect, ZoomSegment } from "../data/types";
import { capturePointer } from "../ui/pointer_capture";
import type { VideoRegion } from "./edit";

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function clampMarkRect(kind: VideoRegion["kind"], rect: Rect): Rect {
  if (kind === "arrow") {
    const x = clamp(rect.x, 0, 1);
    const y = clamp(rect.y, 0, 1);
    return { x, y, width: clamp(rect.x + rect.width, 0, 1) - x, height: clamp(rect.y + rect.height, 0, 1) - y };
  }
  const width = clamp(rect.width, 0.02, 1);
  const height = clamp(rect.height, 0.02, 1);
  return { x: clamp(rect.x, 0, 1 - width), y: clamp(rect.y, 0, 1 - height), width, height };
}

export function moveMark(mark: VideoRegion, dx: number, dy: number): VideoRegion {
  const { rect } = mark;
  if (mark.kind === "arrow") {
    const left = Math.min(rect.x, rect.x + rect.width);
    const right = Math.max(rect.x, rect.x + rect.width);
    const top = Math.min(rect.y, rect.y + rect.height);
    const bottom = Math.max(rect.y, rect.y + rect.height);
    const mx = clamp(dx, -left, 1 - right);
    const my = clamp(dy, -top, 1 - bottom);
    return { ...mark, rect: { ...rect, x: rect.x + mx, y: rect.y + my } };
  }
  return { ...mark, rect: clampMarkRect(mark.kind, { ...rect, x: rect.x + dx, y: rect.y + dy }) };
}

type Grip = "move" | "tl" | "tr" | "bl" | "br" | "tail" | "head";

function resized(mark: VideoRegion, grip: Grip, dx: number, dy: number): VideoRegion {
  const r = mark.rect;
  if (grip === "move") return moveMark(mark, dx, dy);
  if (grip === "tail") return { ...mark, rect: clampMarkRect("arrow", { x: r.x + dx, y: r.y + dy, width: r.width - dx, height: r.height - dy }) };
  if (grip === "head") return { ...mark, rect: clampMarkRect("arrow", { ...r, width: r.width + dx, height: r.height + dy }) };
  let { x, y, width, height } = r;
  if (grip.includes("l")) {
    x += dx;
    width -= dx;
  } else width += dx;
  if (grip.includes("t")) {
    y += dy;
    height -= dy;
  } else height += dy;
  // A corner dragged past the opposite one flips the box.
  if (width < 0) {
    x += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    height = -height;
  }
  return { ...mark, rect: clampMarkRect(mark.kind, { x, y, width, height }) };
}

export function MarkHandles({ mark, onPreview, onCommit }: { mark: VideoRegion; onPreview: (mark: VideoRegion) => void; onCommit: () => void }) {
  const drag = useRef<{ grip: Grip; x: number; y: number; mark: VideoRegion; box: DOMRect } | null>(null);
  const start = (grip: Grip) => (event: PointerEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    event.stopPropagation();
    const box = (event.currentTarget.closest("[data-mark-area]") as HTMLElement).getBoundingClientRect();
    capturePointer(event.currentTarget, event.pointerId);
    drag.current = { grip, x: event.clientX, y: event.clientY, mark, box };
  };
  const move = (event: PointerEvent<HTMLElement>) => {
    const state = drag.current;
    if (!state) return;
    onPreview(resized(state.mark, state.grip, (event.clientX - state.x) / state.box.width, (event.clientY - state.y) / state.box.height));
  };
  const end = () => {
    if (!drag.current) return;
    drag.current = null;
    onCommit();
  };
  const handlers = (grip: Grip) => ({
    onPointerDown: start(grip),
    onPointerMove: move,
    onPointerUp: end,
    onPointerCancel: end,
    onLostPointerCapture: end,
  });
  const pct = (value: number) => `${value * 100}%`;
  const { rect } = mark;
  if (mark.kind === "arrow") {
    const tail = { x: rect.x, y: rect.y };
    const head = { x: rect.x + rect.width, y: rect.y + rect.height };
    return (
      <div className="absolute inset-0" data-mark-area>
        <svg className="pointer-events-none absolute inset-0 size-full overflow-visible" aria-hidden>
          <line x1={pct(tail.x)} y1={pct(tail.y)} x2={pct(head.x)} y2={pct(head.y)} stroke="white" strokeWidth={2} strokeDasharray="6 4" />
        </svg>
        {(["tail", "head"] as const).map((grip) => {
          const point = grip === "tail" ? tail : head;
          return (
            <span
              key={grip}
              role="button"
              aria-label={grip === "tail" ? "Arrow tail" : "Arrow head"}
              {...handlers(grip)}
              className="absolute size-3.5 -translate-1/2 cursor-grab rounded-full border-2 border-white bg-primary"
              style={{ left: pct(point.x), top: pct(point.y) }}
            />
          );
        })}
        <span
          role="button"
          aria-label="Move the arrow"
          {...handlers("move")}
          className="absolute h-4 -translate-y-1/2 cursor-move"
          style={{
            left: pct(Math.min(tail.x, head.x)),
            top: pct((tail.y + head.y) / 2),
            width: pct(Math.abs(head.x - tail.x)),
          }}
        />
      </div>
    );
  }
  return (
    <div className="absolute inset-0" data-mark-area>
      <div
        role="button"
        aria-label="Move the mark. Drag a corner to resize."
        {...handlers("move")}
        className="absolute cursor-move border-2 border-dashed border-white"
        style={{ left: pct(rect.x), top: pct(rect.y), width: pct(rect.width), height: pct(rect.height) }}
      >
        {(["tl", "tr", "bl", "br"] as const).map((grip) => (
          <span
            key={grip}
            {...handlers(grip)}
            className="absolute size-3.5 rounded-sm border border-black/30 bg-white"
            style={{
              left: grip.includes("l") ? -7 : undefined,
              right: grip.includes("r") ? -7 : undefined,
              top: grip.includes("t") ? -7 : undefined,
              bottom: grip.includes("b") ? -7 : undefined,
              cursor: grip === "tl" || grip === "br" ? "nwse-resize" : "nesw-resize",
            }}
          />
        ))}
      </div>
    </div>
  );
}

export function ZoomAimLayer({ zoom, onAim }: { zoom: ZoomSegment; onAim: (point: { x: number; y: number }) => void }) {
  const { rect } = zoom;
  return (
    <div
      role="button"
      aria-label="Click where the zoom should look"
      className="absolute inset-0 cursor-crosshair"
      onClick={(event) => {
        const box = event.currentTarget.getBoundingClientRect();
        onAim({ x: (event.clientX - box.left) / box.width, y: (event.clientY - box.top) / box.height });
      }}
    >
      <div
        className="pointer-events-none absolute border-2 border-dashed border-white"
        style={{
          left: `${rect.x * 100}%`,
          top: `${rect.y * 100}%`,
          width: `${rect.width * 100}%`,
          height: `${rect.height * 100}%`,
          boxShadow: "0 0 0 9999px rgb(0 0 0 / 0.35)",
        }}
      />
    </div>
  );
}
