import { Progress } from "radix-ui";

import { cn } from "./cn";

export function clampFraction(value: number): number {
  return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
}

export function ProgressBar({
  value,
  label,
  className,
  indicatorClassName,
}: {
  value: number;
  label: string;
  className?: string;
  indicatorClassName?: string;
}) {
  const percent = clampFraction(value) * 100;
  // The bar steps to each value without easing: progress comes several times a second, and an
  // easing that never ends has the page painted anew every frame while the work it reports runs.
  return (
    <Progress.Root
      value={percent}
      max={100}
      aria-label={label}
      className={cn("relative h-1.5 w-full overflow-hidden rounded-full bg-black/8 dark:bg-white/10", className)}
    >
      <Progress.Indicator
        className={cn("h-full rounded-full", indicatorClassName ?? "bg-primary")}
        style={{ width: `${percent}%` }}
      />
    </Progress.Root>
  );
}
