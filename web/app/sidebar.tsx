import {
  AppWindow,
  Cable,
  Camera,
  HardDrive,
  House,
  Image,
  Monitor,
  Settings,
  SquareDashed,
  Video,
  type LucideIcon,
} from "lucide-react";
import { NavLink } from "react-router";

import { formatBytes } from "../data/format";
import { useStorageStatus } from "../data/queries";
import { useStore } from "../data/store";
import { recorderStore } from "../data/stores";
import type { RecorderState } from "../data/types";
import { AppLogo } from "../ui/app_logo";
import { cn } from "../ui/cn";
import { dragRegion } from "../ui/drag_region";
import { ProgressBar } from "../ui/progress_bar";
import { Skeleton } from "../ui/skeleton";

interface NavItem {
  label: string;
  path: string;
  icon: LucideIcon;
  exact?: boolean;
}

export const navGroups: { heading: string | null; items: NavItem[] }[] = [
  { heading: null, items: [{ label: "Home", path: "/", icon: House, exact: true }] },
  {
    heading: "Record",
    items: [
      { label: "Screen", path: "/record/screen", icon: Monitor },
      { label: "Window", path: "/record/window", icon: AppWindow },
      { label: "Area", path: "/record/area", icon: SquareDashed },
      { label: "Camera", path: "/record/camera", icon: Camera },
      { label: "Capture Device", path: "/record/device", icon: Cable },
    ],
  },
  {
    heading: "Library",
    items: [
      { label: "Recordings", path: "/recordings", icon: Video },
      { label: "Screenshots", path: "/screenshots", icon: Image },
    ],
  },
];

const settingsItem: NavItem = { label: "Settings", path: "/settings", icon: Settings };

export const sidebarStateLabels: Record<RecorderState, { label: string; dot: string }> = {
  idle: { label: "Ready", dot: "bg-success" },
  preparing: { label: "Preparing…", dot: "bg-primary animate-pulse" },
  recording: { label: "Recording", dot: "bg-danger animate-pulse" },
  paused: { label: "Paused", dot: "bg-warning" },
  stopping: { label: "Stopping…", dot: "bg-primary animate-pulse" },
  finalizing: { label: "Finalizing…", dot: "bg-primary animate-pulse" },
  processing: { label: "Processing…", dot: "bg-primary animate-pulse" },
  completed: { label: "Recording saved", dot: "bg-success" },
  failed: { label: "Recording failed", dot: "bg-danger" },
  recovering: { label: "Recovering…", dot: "bg-primary animate-pulse" },
};

function SidebarLink({ item }: { item: NavItem }) {
  const Icon = item.icon;
  return (
    <NavLink
      to={item.path}
      end={item.exact}
      className={({ isActive }) =>
        cn(
          "flex h-7 items-center gap-2 rounded-md px-2 text-[13px] transition-colors duration-150",
          isActive
            ? "bg-sidebar-active font-medium text-sidebar-active-foreground"
            : "text-foreground/85 hover:bg-hover [&_svg]:text-primary/90",
        )
      }
    >
      <Icon className="size-4 shrink-0" aria-hidden />
      <span className="truncate">{item.label}</span>
    </NavLink>
  );
}

export function StorageCard() {
  const { data, isPending } = useStorageStatus();
  if (isPending) return <Skeleton className="h-[74px] rounded-xl" />;
  if (!data) return null;
  const total = data.recordings.total_bytes;
  const available = data.recordings.available_bytes;
  const used = Math.max(0, total - available);
  const level = data.recordings.level;
  return (
    <div className="rounded-xl border border-sidebar-border bg-card/60 p-2.5 dark:bg-white/3">
      <div className="flex items-center gap-1.5 text-[12px] font-medium">
        <HardDrive className="size-3.5" aria-hidden />
        Storage
        <span className="tabular ml-auto text-[11px] font-normal text-muted-foreground">
          {formatBytes(available)} free
        </span>
      </div>
      <ProgressBar
        className="my-2"
        value={total > 0 ? used / total : 0}
        label="Disk usage"
        indicatorClassName={level === "critical" ? "bg-danger" : level === "low" ? "bg-warning" : undefined}
      />
      <p className="tabular text-[11px] text-muted-foreground">
        {formatBytes(used)} of {formatBytes(total)} used · Library {formatBytes(data.library_bytes)}
      </p>
    </div>
  );
}

function RecorderLine() {
  const state = useStore(recorderStore, (s) => s.snapshot?.state ?? "idle");
  const entry = sidebarStateLabels[state] ?? sidebarStateLabels.idle;
  return (
    <div role="status" aria-live="polite" className="flex items-center gap-2 px-1 text-[11.5px] text-muted-foreground">
      <span className={cn("size-2 rounded-full", entry.dot)} aria-hidden />
      {entry.label}
    </div>
  );
}

export function Sidebar() {
  return (
    <aside aria-label="Sidebar" className="flex h-full w-[220px] shrink-0 flex-col border-r bg-sidebar">
      <div className="drag-region h-[52px] shrink-0" {...dragRegion} />
      <div className="drag-region flex items-center gap-2.5 px-4 pb-4" {...dragRegion}>
        <AppLogo size={30} />
        <div>
          <p className="text-[13.5px] leading-tight font-semibold">kovane capture</p>
          <p className="text-[10.5px] text-muted-foreground">Record. Capture. Create.</p>
        </div>
      </div>
      <nav aria-label="Main" className="min-h-0 flex-1 overflow-y-auto px-2.5">
        <div className="flex flex-col gap-4">
          {navGroups.map((group, index) => (
            <div key={group.heading ?? index}>
              {group.heading && (
                <p className="mb-1 px-2 text-[11px] font-semibold text-subtle-foreground">{group.heading}</p>
              )}
              <div className="flex flex-col gap-px">
                {group.items.map((item) => (
                  <SidebarLink key={item.path} item={item} />
                ))}
              </div>
            </div>
          ))}
        </div>
        <div className="mt-4">
          <SidebarLink item={settingsItem} />
        </div>
      </nav>
      <div className="flex flex-col gap-2 px-2.5 pt-2 pb-3">
        <StorageCard />
        <RecorderLine />
      </div>
    </aside>
  );
}
