import type { ComponentProps } from "react";

import { cn } from "./cn";
import { useTypedText } from "./typed_text";

export function Input({ className, value, onChange, onBlur, onKeyDown, ...props }: ComponentProps<"input">) {
  const typed = useTypedText<HTMLInputElement>(value, { onChange, onBlur, onKeyDown });
  return (
    <input
      className={cn(
        "h-7 w-full rounded-lg border border-input bg-card px-2.5 text-[13px] text-foreground",
        "shadow-[inset_0_1px_1px_rgb(0_0_0/0.03)] placeholder:text-subtle-foreground disabled:opacity-45",
        "focus-visible:border-primary focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
        "aria-[invalid=true]:border-danger",
        className,
      )}
      {...props}
      {...typed}
    />
  );
}
