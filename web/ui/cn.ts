import { twMerge } from "tailwind-merge";

// Joins class names, skipping the empty ones; a later utility wins over an earlier one of its kind,
// so callers can override a component's defaults.
export function cn(...names: (string | false | null | undefined)[]): string {
  return twMerge(names.filter(Boolean).join(" "));
}
