import type { ReactNode } from "react";

import { cn } from "./cn";

interface Props {
  className?: string;
  children?: ReactNode;
}

export function Card({ className, children }: Props) {
  return <div className={cn("card-surface shadow-card", className)}>{children}</div>;
}

export function CardHeader({ className, children }: Props) {
  return <div className={cn("flex items-center justify-between gap-3 px-4 pt-3.5 pb-2", className)}>{children}</div>;
}

export function CardTitle({ className, children }: Props) {
  return <h3 className={cn("text-[13px] font-semibold", className)}>{children}</h3>;
}

export function CardContent({ className, children }: Props) {
  return <div className={cn("px-4 pb-4", className)}>{children}</div>;
}
