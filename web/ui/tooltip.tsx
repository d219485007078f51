import { Tooltip as TooltipPrimitive } from "radix-ui";
import { useEffect, useState, type ReactNode } from "react";

import { cn } from "./cn";

export const TooltipProvider = TooltipPrimitive.Provider;

// A window that loses focus (hidden while recording, or left for another program) takes its tooltips
// with it; the focus it gets back, before the pointer or a key moves, opens none.
let refocused = false;
const closers = new Set<() => void>();
if (typeof window !== "undefined") {
  window.addEventListener("blur", () => {
    refocused = true;
    for (const close of closers) close();
  });
  for (const event of ["pointermove", "keydown"] as const) {
    window.addEventListener(event, () => (refocused = false), { capture: true });
  }
}

export function Tooltip({
  content,
  side = "top",
  className,
  children,
}: {
  content?: ReactNode;
  side?: "top" | "right" | "bottom" | "left";
  className?: string;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!open) return;
    const close = () => setOpen(false);
    closers.add(close);
    return () => void closers.delete(close);
  }, [open]);
  if (content === undefined || content === null || content === "") return <>{children}</>;
  return (
    <TooltipPrimitive.Root open={open} onOpenChange={(next) => setOpen(next && !refocused)}>
      <TooltipPrimitive.Trigger asChild>{children}</TooltipPrimitive.Trigger>
      <TooltipPrimitive.Portal>
        <TooltipPrimitive.Content
          side={side}
          sideOffset={6}
          className={cn(
            "z-50 max-w-[20rem] rounded-md border border-border-strong bg-popover px-2 py-1 text-[11.5px] text-foreground shadow-pop backdrop-blur-xl animate-fade-in",
            className,
          )}
        >
          {content}
        </TooltipPrimitive.Content>
      </TooltipPrimitive.Portal>
    </TooltipPrimitive.Root>
  );
}
