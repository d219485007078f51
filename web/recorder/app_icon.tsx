// An application's icon, asked for once per bundle id and kept for the page's life.

import { useQuery } from "@tanstack/react-query";
import { AppWindow } from "lucide-react";

import { api } from "../data/commands";
import { queryKeys } from "../data/query_keys";
import { cn } from "../ui/cn";

export function AppIcon({ bundleId, size = 20, className }: { bundleId: string; size?: number; className?: string }) {
  const icon = useQuery({
    queryKey: queryKeys.appIcon(bundleId),
    queryFn: () => api.getAppIcon(bundleId),
    enabled: bundleId !== "",
    staleTime: Number.POSITIVE_INFINITY,
    gcTime: Number.POSITIVE_INFINITY,
  });
  if (icon.data) {
    return <img src={icon.data} alt="" draggable={false} width={size} height={size} className={cn("shrink-0", className)} />;
  }
  return (
    <span
      aria-hidden
      style={{ width: size, height: size }}
      className={cn("flex shrink-0 items-center justify-center rounded-md bg-muted text-muted-foreground", className)}
    >
      <AppWindow style={{ width: size * 0.65, height: size * 0.65 }} />
    </span>
  );
}
