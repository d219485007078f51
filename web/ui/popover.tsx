import { Popover as PopoverPrimitive } from "radix-ui";
import type { ReactNode } from "react";

import { cn } from "./cn";

export const Popover = PopoverPrimitive.Root;
export const PopoverTrigger = PopoverPrimitive.Trigger;

export function PopoverContent({
  sideOffset = 6,
  align = "start",
  className,
  children,
}: {
  sideOffset?: number;
  align?: "start" | "center" | "end";
  className?: string;
  children?: ReactNode;
}) {
  return (
    <PopoverPrimitive.Portal>
      <PopoverPrimitive.Content
        sideOffset={sideOffset}
        align={align}
        className={cn(
          "z-50 w-72 rounded-xl border border-border-strong bg-popover p-2 shadow-pop backdrop-blur-xl outline-none animate-pop-in",
          className,
        )}
      >
        {children}
      </PopoverPrimitive.Content>
    </PopoverPrimitive.Portal>
  );
}
