// When a PNG screenshot's automatic save runs.

export const quietDelayMs = 800;
export const longestRetryMs = 30_000;

// 800 ms after the last change; after failures the wait doubles, up to 30 s.
export function saveDelay(failures: number): number {
  return Math.min(longestRetryMs, quietDelayMs * 2 ** Math.max(0, failures));
}
