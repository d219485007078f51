import { AudioLines, Camera, ChevronRight, FolderOpen, HardDrive, Image, LoaderCircle, Mic, Monitor, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { Link, useNavigate } from "react-router";

import { formatBytes } from "../../data/format";
import { useAppStatus, usePermissions, useStorageStatus } from "../../data/queries";
import type { PermissionKind } from "../../data/types";
import { Badge, IconBadge, type IconTone } from "../../ui/badge";
import { Card } from "../../ui/card";
import { cn } from "../../ui/cn";
import { SectionTitle } from "../../ui/page";
import { ProgressBar } from "../../ui/progress_bar";
import { Skeleton } from "../../ui/skeleton";
import { permissionLabels, systemAudioMissing } from "./labels";
import { PermissionButton, PermissionStatusBadge } from "./permission_controls";

export function ActionRow({
  icon: Icon,
  tone,
  label,
  hint,
  onClick,
  disabled = false,
  pending = false,
}: {
  icon: LucideIcon;
  tone: IconTone;
  label: string;
  hint?: string;
  onClick: () => void;
  disabled?: boolean;
  pending?: boolean;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={disabled}
      className="group flex w-full items-center gap-3 rounded-lg p-2 text-left hover:bg-hover disabled:text-subtle-foreground"
    >
      <IconBadge tone={tone} size="sm">
        <Icon />
      </IconBadge>
      <span className="min-w-0 flex-1">
        <span className="block truncate text-[13px] font-medium">{label}</span>
        {hint && <span className="block text-[11.5px] text-muted-foreground">{hint}</span>}
      </span>
      {pending ? (
        <LoaderCircle className="size-4 animate-spin" aria-hidden />
      ) : (
        !disabled && (
          <ChevronRight className="size-4 text-muted-foreground transition-transform group-hover:translate-x-0.5" aria-hidden />
        )
      )}
    </button>
  );
}

export function QuickActions() {
  const navigate = useNavigate();
  return (
    <section>
      <SectionTitle title="Quick Actions" />
      <Card className="p-1.5">
        <ul>
          <li>
            <ActionRow icon={FolderOpen} tone="neutral" label="Open Recordings" onClick={() => void navigate("/recordings")} />
          </li>
          <li>
            <ActionRow icon={Image} tone="neutral" label="Open Screenshots" onClick={() => void navigate("/screenshots")} />
          </li>
        </ul>
      </Card>
    </section>
  );
}

export function StatusRow({ icon: Icon, label, children }: { icon: LucideIcon; label: ReactNode; children?: ReactNode }) {
  return (
    <li className="flex min-h-9 items-center gap-2.5 px-3 py-1.5">
      <Icon className="size-4 shrink-0 text-muted-foreground" aria-hidden />
      <span className="flex-1 text-[13px]">{label}</span>
      <span className="flex items-center gap-2">{children}</span>
    </li>
  );
}

const permissionRows: { kind: PermissionKind; icon: LucideIcon }[] = [
  { kind: "screen_recording", icon: Monitor },
  { kind: "microphone", icon: Mic },
  { kind: "camera", icon: Camera },
];

function StorageRows() {
  const storage = useStorageStatus();
  let right: ReactNode;
  if (storage.isPending) right = <Skeleton className="h-4 w-20" />;
  else if (!storage.data) right = <Badge variant="danger">Unknown</Badge>;
  else {
    const { level, available_bytes } = storage.data.recordings;
    right = (
      <>
        {level === "critical" && <Badge variant="danger">Critically low</Badge>}
        {level === "low" && <Badge variant="warning">Low</Badge>}
        <span className="tabular text-[12px] text-muted-foreground">{formatBytes(available_bytes)} free</span>
      </>
    );
  }
  const data = storage.data;
  const total = data?.recordings.total_bytes ?? 0;
  const level = data?.recordings.level;
  return (
    <>
      <StatusRow
        icon={HardDrive}
        label={
          <Link to="/settings/storage" className="hover:underline">
            Storage
          </Link>
        }
      >
        {right}
      </StatusRow>
      {data && (
        <li className="px-3 pb-2.5 pl-[38px]">
          <ProgressBar
            value={total > 0 ? 1 - data.recordings.available_bytes / total : 0}
            label="Disk space used"
            indicatorClassName={level === "critical" ? "bg-danger" : level === "low" ? "bg-warning" : undefined}
          />
          <p className="tabular mt-1.5 flex justify-between text-[11px] text-muted-foreground">
            <span>Library {formatBytes(data.library_bytes)}</span>
            <span>{formatBytes(total)} total</span>
          </p>
        </li>
      )}
    </>
  );
}

export function SystemStatus() {
  const permissions = usePermissions();
  const status = useAppStatus();
  return (
    <section>
      <SectionTitle title="System Status" />
      <Card className="py-1">
        <ul className={cn("divide-y")}>
          {permissionRows.map(({ kind, icon }) => {
            const value = permissions.data?.[kind];
            return (
              <StatusRow key={kind} icon={icon} label={permissionLabels[kind]}>
                {value ? (
                  <>
                    <PermissionButton kind={kind} status={value} />
                    <PermissionStatusBadge status={value} />
                  </>
                ) : permissions.isError ? (
                  <Badge variant="danger">Unknown</Badge>
                ) : (
                  <Skeleton className="h-5 w-16 rounded-full" />
                )}
              </StatusRow>
            );
          })}
          <StatusRow icon={AudioLines} label="System Audio">
            {status.data ? (
              status.data.system.supports_system_audio ? (
                <Badge variant="success">Available</Badge>
              ) : (
                <Badge variant="neutral">{systemAudioMissing(status.data.system)}</Badge>
              )
            ) : status.isError ? (
              <Badge variant="danger">Unknown</Badge>
            ) : (
              <Skeleton className="h-5 w-16 rounded-full" />
            )}
          </StatusRow>
          <StorageRows />
        </ul>
      </Card>
    </section>
  );
}
