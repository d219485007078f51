// A drag on the preview: pressing a grip captures the pointer and remembers what was under it, every
// move reports how far the pointer went as fractions of the area the grip sits in, and release,
// cancel or a lost capture end the drag once.

import { useRef, type PointerEvent } from "react";

import { capturePointer } from "./pointer_capture";

export interface DragOptions<G, S> {
  // The selector of the element whose size the movement is measured against.
  area: string;
  // What the drag starts from, or null when this grip cannot be dragged now.
  begin: (grip: G) => S | null;
  move: (grip: G, start: S, dx: number, dy: number) => void;
  end: () => void;
}

export function usePointerDrag<G, S>(options: DragOptions<G, S>) {
  const held = useRef<{ grip: G; start: S; x: number; y: number; box: DOMRect } | null>(null);
  const latest = useRef(options);
  latest.current = options;
  const end = () => {
    if (!held.current) return;
    held.current = null;
    latest.current.end();
  };
  return (grip: G) => ({
    onPointerDown: (event: PointerEvent<HTMLElement>) => {
      if (event.button !== 0) return;
      const start = latest.current.begin(grip);
      const area = event.currentTarget.closest(latest.current.area);
      if (start === null || !area) return;
      event.stopPropagation();
      capturePointer(event.currentTarget, event.pointerId);
      held.current = { grip, start, x: event.clientX, y: event.clientY, box: area.getBoundingClientRect() };
    },
    onPointerMove: (event: PointerEvent<HTMLElement>) => {
      const drag = held.current;
      if (!drag || !(drag.box.width > 0) || !(drag.box.height > 0)) return;
      latest.current.move(drag.grip, drag.start, (event.clientX - drag.x) / drag.box.width, (event.clientY - drag.y) / drag.box.height);
    },
    onPointerUp: end,
    onPointerCancel: end,
    onLostPointerCapture: end,
  });
}
