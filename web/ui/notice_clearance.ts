// The notices sit at the bottom right of the window. A bar of primary actions held at the bottom
// of a screen (the recorder's Start) registers itself here, and the notices rise above it instead
// of covering it; an error notice stays until closed, so it would otherwise hide Start for good.

import { useEffect, useSyncExternalStore, type RefObject } from "react";

let clearance = 0;
const listeners = new Set<() => void>();

function setClearance(next: number) {
  if (next === clearance) return;
  clearance = next;
  for (const listener of listeners) listener();
}

// How far above the window's bottom edge the notices keep, in CSS pixels.
export function useNoticeClearance(): number {
  return useSyncExternalStore(
    (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    () => clearance,
  );
}

// Keeps the notices above `bar` while it is shown: from its top edge down to the window's bottom.
export function useKeepNoticesAbove(bar: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const element = bar.current;
    if (!element) return;
    const measure = () => setClearance(Math.max(0, Math.ceil(window.innerHeight - element.getBoundingClientRect().top)));
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    window.addEventListener("resize", measure);
    measure();
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", measure);
      setClearance(0);
    };
  }, [bar]);
}
