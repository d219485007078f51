// Finding by time in lists kept sorted, for lookups that run every frame.

// The index of the last item whose key is at or before t, or -1 when there is none.
export function lastAtOrBefore<T>(items: readonly T[], t: number, key: (item: T) => number): number {
  let low = 0;
  let high = items.length - 1;
  let found = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (key(items[middle]!) <= t) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}
