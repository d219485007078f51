import type { ReactNode } from "react";

import { cn } from "./cn";

export function PageContainer({ className, children }: { className?: string; children?: ReactNode }) {
  return <div className={cn("mx-auto w-full max-w-[1280px] px-7 pt-2 pb-10", className)}>{children}</div>;
}

export function PageHeader({
  title,
  subtitle,
  actions,
  icon,
}: {
  title: ReactNode;
  subtitle?: ReactNode;
  actions?: ReactNode;
  icon?: ReactNode;
}) {
  return (
    <div className="mb-5 flex flex-wrap items-end justify-between gap-4">
      <div className="flex items-end gap-3">
        {icon}
        <div>
          <h1 className="text-[28px] font-semibold tracking-[-0.02em]">{title}</h1>
          {subtitle && <p className="mt-0.5 text-[13px] text-muted-foreground">{subtitle}</p>}
        </div>
      </div>
      {actions && <div className="flex items-center gap-2">{actions}</div>}
    </div>
  );
}

export function SectionTitle({ title, action }: { title: ReactNode; action?: ReactNode }) {
  return (
    <div className="mb-2.5 flex items-center justify-between">
      <h2 className="text-[15px] font-semibold">{title}</h2>
      {action}
    </div>
  );
}
