import { Label as LabelPrimitive } from "radix-ui";
import type { ReactNode } from "react";

import { cn } from "./cn";

export function Label({ className, htmlFor, children }: { className?: string; htmlFor?: string; children?: ReactNode }) {
  // The primitive keeps a double click from selecting text unless it lands in a form control.
  return (
    <LabelPrimitive.Root htmlFor={htmlFor} className={cn("text-[12.5px] font-medium", className)}>
      {children}
    </LabelPrimitive.Root>
  );
}
