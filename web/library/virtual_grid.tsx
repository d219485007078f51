// A virtualised grid of equal cards (or a list of rows): only the rows in view and a few around
// them are rendered, each placed by translation.

import { useVirtualizer } from "@tanstack/react-virtual";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

import { cn } from "../ui/cn";
import { gridLayout } from "./library_view";

export function VirtualGrid<T>({
  items,
  getKey,
  renderItem,
  itemHeight,
  minItemWidth = 240,
  columns: fixedColumns,
  columnGap = 16,
  rowGap = 16,
  overscan = 3,
  resetKey,
  className,
  innerClassName,
  label,
}: {
  items: readonly T[];
  getKey: (item: T) => string;
  renderItem: (item: T, index: number) => ReactNode;
  itemHeight: (columnWidth: number) => number;
  minItemWidth?: number;
  columns?: number;
  columnGap?: number;
  rowGap?: number;
  overscan?: number;
  resetKey?: string;
  className?: string;
  innerClassName?: string;
  label: string;
}) {
  const scrollRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);

  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list) return;
    setWidth(list.clientWidth);
    const observer = new ResizeObserver(() => setWidth(list.clientWidth));
    observer.observe(list);
    return () => observer.disconnect();
  }, []);

  const layout = gridLayout(width, items.length, {
    minItemWidth,
    columnGap,
    rowGap,
    columns: fixedColumns,
    itemHeight,
  });

  const virtualizer = useVirtualizer({
    count: layout.rows,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => layout.pitch,
    overscan,
  });

  // Rows keep their estimated size; a new pitch or column count must drop the sizes already known.
  // The first real layout needs no second pass: nothing was measured before it.
  const measured = useRef<string | null>(null);
  useEffect(() => {
    const shape = `${layout.pitch}x${layout.columns}`;
    if (layout.rows === 0) return;
    if (measured.current !== null && measured.current !== shape) virtualizer.measure();
    measured.current = shape;
  }, [virtualizer, layout.pitch, layout.columns, layout.rows]);

  const firstReset = useRef(true);
  useEffect(() => {
    if (firstReset.current) {
      firstReset.current = false;
      return;
    }
    if (resetKey !== undefined) scrollRef.current?.scrollTo({ top: 0 });
  }, [resetKey]);

  return (
    <div ref={scrollRef} className={cn("min-h-0 overflow-y-auto [scrollbar-gutter:stable]", className)}>
      <div className={innerClassName}>
        <div
          ref={listRef}
          role="list"
          aria-label={label}
          className="relative w-full"
          style={{ height: virtualizer.getTotalSize() }}
        >
          {virtualizer.getVirtualItems().map((row) => {
            const start = row.index * layout.columns;
            const rowItems = items.slice(start, start + layout.columns);
            return (
              <div
                key={row.key}
                className="absolute top-0 left-0 grid w-full"
                style={{
                  transform: `translateY(${row.start}px)`,
                  height: layout.rowHeight,
                  gridTemplateColumns: `repeat(${layout.columns}, minmax(0, 1fr))`,
                  columnGap,
                }}
              >
                {rowItems.map((item, offset) => (
                  <div
                    key={getKey(item)}
                    role="listitem"
                    aria-setsize={items.length}
                    aria-posinset={start + offset + 1}
                    className="min-w-0"
                  >
                    {renderItem(item, start + offset)}
                  </div>
                ))}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
