import type { ReactNode } from "react";

export function Keycap({ children }: { children?: ReactNode }) {
  return (
    <kbd className="inline-flex min-h-[18px] min-w-[18px] items-center justify-center rounded-sm border border-border-strong bg-card px-1 font-sans text-[10.5px] font-medium text-muted-foreground shadow-[0_1px_0_var(--border-strong)]">
      {children}
    </kbd>
  );
}
