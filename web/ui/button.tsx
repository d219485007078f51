import { LoaderCircle } from "lucide-react";
import { Slot } from "radix-ui";
import type { ButtonHTMLAttributes, ReactNode } from "react";

import { cn } from "./cn";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "subtle" | "danger" | "danger-ghost" | "link";
export type ButtonSize = "xs" | "sm" | "md" | "lg" | "xl" | "icon" | "icon-sm";

const variants: Record<ButtonVariant, string> = {
  primary: "bg-primary text-primary-foreground hover:bg-primary-hover",
  secondary: "bg-card text-foreground border border-border-strong hover:bg-hover",
  ghost: "text-foreground hover:bg-hover",
  subtle: "bg-muted text-foreground hover:bg-hover",
  danger: "bg-danger text-danger-foreground hover:bg-danger-hover",
  "danger-ghost": "text-danger hover:bg-danger-soft",
  link: "text-primary hover:underline !h-auto !px-0",
};

const sizes: Record<ButtonSize, string> = {
  xs: "h-6 px-2 text-[11px] rounded-md [&_svg]:size-3",
  sm: "h-7 px-2.5 text-[12px] rounded-lg [&_svg]:size-3.5",
  md: "h-8 px-3.5 text-[13px] rounded-lg [&_svg]:size-4",
  lg: "h-10 px-5 text-[14px] rounded-xl [&_svg]:size-4",
  xl: "h-12 px-6 text-[15px] rounded-xl [&_svg]:size-5",
  icon: "size-8 rounded-lg [&_svg]:size-4",
  "icon-sm": "size-7 rounded-md [&_svg]:size-3.5",
};

export function buttonClasses(variant: ButtonVariant = "secondary", size: ButtonSize = "md", className?: string) {
  return cn(
    "inline-flex shrink-0 items-center justify-center gap-1.5 whitespace-nowrap font-medium select-none",
    "transition-[background-color,color,box-shadow,transform,opacity] duration-100 ease-out",
    "enabled:active:scale-[0.98] aria-disabled:cursor-not-allowed disabled:cursor-not-allowed",
    "disabled:opacity-50 disabled:saturate-50 aria-disabled:opacity-50 aria-disabled:saturate-50",
    "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:ring-offset-app-bg",
    variants[variant],
    sizes[size],
    className,
  );
}

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  asChild?: boolean;
  loading?: boolean;
  children?: ReactNode;
}

export function Button({
  variant,
  size,
  asChild = false,
  loading = false,
  disabled,
  type,
  className,
  children,
  ...rest
}: ButtonProps) {
  const classes = buttonClasses(variant, size, className);
  if (asChild) {
    return (
      <Slot.Root className={classes} aria-disabled={disabled || loading || undefined} {...rest}>
        {children}
      </Slot.Root>
    );
  }
  return (
    <button
      type={type ?? "button"}
      className={classes}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      {...rest}
    >
      {loading && <LoaderCircle className="animate-spin" aria-hidden />}
      {children}
    </button>
  );
}
