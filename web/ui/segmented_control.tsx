import { RadioGroup } from "radix-ui";
import type { ReactNode } from "react";

import { cn } from "./cn";

export interface SegmentedOption {
  value: string;
  label: ReactNode;
  disabled?: boolean;
  "aria-label"?: string;
}

export function SegmentedControl({
  value,
  onValueChange,
  options,
  size = "md",
  "aria-label": ariaLabel,
  disabled,
  className,
}: {
  value: string;
  onValueChange: (value: string) => void;
  options: SegmentedOption[];
  size?: "sm" | "md";
  "aria-label"?: string;
  disabled?: boolean;
  className?: string;
}) {
  return (
    <RadioGroup.Root
      value={value}
      // Only a new choice is reported; pressing the chosen item again changes nothing.
      onValueChange={(next) => {
        if (next && next !== value) onValueChange(next);
      }}
      orientation="horizontal"
      aria-label={ariaLabel}
      disabled={disabled}
      className={cn(
        "flex items-center justify-center gap-0.5 rounded-lg bg-muted p-0.5",
        size === "md" ? "h-8" : "h-7",
        className,
      )}
    >
      {options.map((option) => (
        <RadioGroup.Item
          key={option.value}
          value={option.value}
          disabled={option.disabled}
          aria-label={option["aria-label"]}
          className={cn(
            "flex flex-1 items-center justify-center gap-1 rounded-md px-2.5 font-medium whitespace-nowrap text-muted-foreground",
            "transition-colors duration-150 hover:text-foreground disabled:opacity-45 [&_svg]:size-3.5",
            "data-[state=checked]:bg-card data-[state=checked]:text-foreground data-[state=checked]:shadow-[0_1px_2px_rgb(0_0_0/0.08)]",
            "focus-visible:outline-2 focus-visible:outline-ring",
            size === "md" ? "h-7 text-[12.5px]" : "h-6 text-[11.5px]",
          )}
        >
          {option.label}
        </RadioGroup.Item>
      ))}
    </RadioGroup.Root>
  );
}
