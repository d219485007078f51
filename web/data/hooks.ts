// Shared hooks: keyboard shortcuts, settling values and page visibility.

import { useEffect, useRef, useState, useSyncExternalStore } from "react";

import { focusKind, hotkeyMatches, parseCombination } from "./hotkeys";

export function useHotkey(
  combination: string,
  handler: (event: KeyboardEvent) => void,
  options: { allowInInputs?: boolean; enabled?: boolean } = {},
): void {
  const { allowInInputs = false, enabled = true } = options;
  const latest = useRef(handler);
  latest.current = handler;

  useEffect(() => {
    if (!enabled) return;
    const parsed = parseCombination(combination);
    const onKeyDown = (event: KeyboardEvent) => {
      if (!hotkeyMatches(parsed, event, focusKind(document.activeElement), allowInInputs)) return;
      event.preventDefault();
      latest.current(event);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [combination, allowInInputs, enabled]);
}

export function useDebouncedValue<T>(value: T, delay = 200): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = window.setTimeout(() => setSettled(value), delay);
    return () => window.clearTimeout(timer);
  }, [value, delay]);
  return settled;
}

function subscribeVisibility(listener: () => void) {
  document.addEventListener("visibilitychange", listener);
  return () => document.removeEventListener("visibilitychange", listener);
}

export function usePageVisible(): boolean {
  return useSyncExternalStore(
    subscribeVisibility,
    () => document.visibilityState !== "hidden",
    () => true,
  );
}
