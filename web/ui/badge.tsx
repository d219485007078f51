import type { ReactNode } from "react";

import { cn } from "./cn";

export type BadgeVariant = "neutral" | "primary" | "ai" | "success" | "warning" | "danger" | "outline" | "glass" | "dark";

const badgeVariants: Record<BadgeVariant, string> = {
  neutral: "bg-muted text-muted-foreground",
  primary: "bg-primary-soft text-primary",
  ai: "bg-ai-soft text-ai",
  success: "bg-success-soft text-success",
  warning: "bg-warning-soft text-warning",
  danger: "bg-danger-soft text-danger",
  outline: "border border-border-strong text-muted-foreground",
  glass: "bg-white/60 backdrop-blur-md border border-white/40 dark:bg-white/10 dark:border-white/15",
  dark: "bg-black/65 backdrop-blur-md text-white",
};

const badgeSizes = {
  sm: "h-[18px] px-1.5 text-[10.5px]",
  md: "h-5 px-2 text-[11px]",
  lg: "h-6 px-2.5 text-[12px]",
};

export function Badge({
  variant = "neutral",
  size = "md",
  className,
  children,
}: {
  variant?: BadgeVariant;
  size?: keyof typeof badgeSizes;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <span
      className={cn(
        "tabular inline-flex shrink-0 items-center gap-1 rounded-full font-medium whitespace-nowrap [&_svg]:size-3",
        badgeVariants[variant],
        badgeSizes[size],
        className,
      )}
    >
      {children}
    </span>
  );
}

export type IconTone = "blue" | "green" | "violet" | "neutral" | "orange" | "red" | "solid";

const tones: Record<IconTone, string> = {
  blue: "border border-border bg-card text-foreground",
  green: "border border-border bg-card text-foreground",
  violet: "border border-border bg-card text-foreground",
  neutral: "border border-border bg-card text-muted-foreground",
  orange: "bg-warning-soft text-warning",
  red: "bg-danger-soft text-danger",
  solid: "bg-primary text-primary-foreground",
};

const iconSizes = {
  sm: "size-7 rounded-lg [&_svg]:size-3.5",
  md: "size-9 rounded-lg [&_svg]:size-[18px]",
  lg: "size-11 rounded-xl [&_svg]:size-5",
  xl: "size-14 rounded-2xl [&_svg]:size-6",
};

export function IconBadge({
  tone = "blue",
  size = "md",
  children,
}: {
  tone?: IconTone;
  size?: keyof typeof iconSizes;
  children?: ReactNode;
}) {
  return (
    <span aria-hidden className={cn("inline-flex shrink-0 items-center justify-center", tones[tone], iconSizes[size])}>
      {children}
    </span>
  );
}
