// A round button drawn over a thumbnail.

import type { ButtonHTMLAttributes } from "react";

import { cn } from "../ui/cn";
import { Tooltip } from "../ui/tooltip";

const tones = {
  default: "hover:bg-black/75",
  ai: "hover:bg-ai hover:text-primary-foreground",
  danger: "hover:bg-danger hover:text-danger-foreground",
};

export function OverlayIconButton({
  label,
  tone = "default",
  size = "sm",
  type,
  className,
  children,
  ...rest
}: {
  label: string;
  tone?: keyof typeof tones;
  size?: "sm" | "md";
} & ButtonHTMLAttributes<HTMLButtonElement>) {
  return (
    <Tooltip content={label}>
      <button
        type={type ?? "button"}
        aria-label={label}
        className={cn(
          "inline-flex shrink-0 items-center justify-center rounded-full bg-black/55 text-white backdrop-blur-md",
          "transition-[background-color,transform,opacity] duration-100 active:scale-95",
          "disabled:pointer-events-none disabled:opacity-40",
          "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-ring",
          size === "sm" ? "size-7 [&_svg]:size-3.5" : "size-9 [&_svg]:size-4",
          tones[tone],
          className,
        )}
        {...rest}
      >
        {children}
      </button>
    </Tooltip>
  );
}
