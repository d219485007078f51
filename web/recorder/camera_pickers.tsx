// The camera and capture-device pickers, the camera preview they share with the options panel, and
// the list of detected cameras.

import { useQuery } from "@tanstack/react-query";
import { Cable, Camera as CameraIcon, Check, ShieldAlert, VideoOff } from "lucide-react";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

import { PermissionButton } from "../app/home/permission_controls";
import { normalizeError, type AppError } from "../data/app_error";
import { api } from "../data/commands";
import { ErrorPanel } from "../data/error_panel";
import { usePageVisible } from "../data/hooks";
import { permissionGuidance } from "../data/permission_guidance";
import { queryKeys } from "../data/query_keys";
import type { Camera, PermissionKind, PermissionStatus, Thumbnail } from "../data/types";
import { Badge } from "../ui/badge";
import { cn } from "../ui/cn";
import { Skeleton } from "../ui/skeleton";
import { cameraKindLabels, chosenCameraId, chosenDevice, deviceStatusHeadings } from "./sources";

export const useCameras = (enabled = true) =>
  useQuery({ queryKey: queryKeys.cameras, queryFn: api.listCameras, staleTime: 30_000, enabled });

// The connected capture devices, asked again every 2 s while the recorder is live and visible.
export function useScreenDevices(enabled: boolean, live: boolean) {
  const visible = usePageVisible();
  return useQuery({
    queryKey: ["screen-devices"],
    queryFn: api.listScreenDevices,
    enabled,
    refetchInterval: enabled && live && visible ? 2000 : false,
  });
}

export function PermissionWarning({
  title,
  text,
  kind,
  status,
}: {
  title: string;
  text: string;
  kind: PermissionKind;
  status: PermissionStatus;
}) {
  return (
    <div role="alert" className="flex items-center gap-3 rounded-xl border border-warning/25 bg-warning-soft px-3.5 py-3">
      <ShieldAlert className="size-4 shrink-0 text-warning" aria-hidden />
      <div className="min-w-0 flex-1">
        <p className="text-[13px] font-medium">{title}</p>
        <p className="text-[12px] text-muted-foreground">{text}</p>
      </div>
      <PermissionButton kind={kind} status={status} size="sm" />
    </div>
  );
}

const shapeClasses: Record<string, string> = {
  circle: "size-36 rounded-full",
  rounded_rectangle: "w-48 aspect-[4/3] rounded-2xl",
  square: "size-36 rounded-md",
};

export function CameraPreview({
  cameraId,
  mirror,
  shape = "circle",
  active,
  fill = false,
}: {
  cameraId: string | null;
  mirror: boolean;
  shape?: string;
  active: boolean;
  fill?: boolean;
}) {
  const [frame, setFrame] = useState<Thumbnail | null>(null);
  const [error, setError] = useState<AppError | null>(null);

  useEffect(() => {
    if (!active) return;
    let stopped = false;
    let timer: number | undefined;
    const next = (delay: number) => {
      if (!stopped) timer = window.setTimeout(() => void step(), delay);
    };
    // One request at a time: the next is planned only when this one has ended.
    const step = async () => {
      if (stopped) return;
      if (document.visibilityState === "hidden") return next(500);
      try {
        const shown = await api.getCameraPreviewFrame(cameraId, mirror);
        if (stopped) return;
        setFrame(shown);
        setError(null);
        next(120);
      } catch (raw) {
        if (stopped) return;
        setError(normalizeError(raw));
        next(1500);
      }
    };
    void step();
    return () => {
      stopped = true;
      window.clearTimeout(timer);
      setFrame(null);
      setError(null);
      api.stopCameraPreview().catch(() => undefined);
    };
  }, [active, cameraId, mirror]);

  const message = !active ? "Allow camera access to see a preview" : error ? error.message : "Starting camera…";
  return (
    <div
      role="img"
      aria-label="Webcam preview"
      className={cn(
        "relative flex shrink-0 items-center justify-center overflow-hidden bg-muted text-muted-foreground",
        fill ? "aspect-video w-full rounded-2xl" : (shapeClasses[shape] ?? shapeClasses.circle),
      )}
    >
      {active && frame && !error ? (
        <img src={frame.data_url} alt="" draggable={false} className="size-full object-cover" />
      ) : (
        <div className="flex flex-col items-center gap-1.5 p-3 text-center text-[12px]">
          <VideoOff className="size-5" aria-hidden />
          <span>{message}</span>
        </div>
      )}
    </div>
  );
}

function RadioOption({
  selected,
  onSelect,
  onKeyDown,
  children,
}: {
  selected: boolean;
  onSelect: () => void;
  onKeyDown: (event: KeyboardEvent<HTMLButtonElement>) => void;
  children: React.ReactNode;
}) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={selected}
      tabIndex={selected ? 0 : -1}
      onClick={onSelect}
      onKeyDown={onKeyDown}
      className={cn(
        "flex w-full items-center gap-3 rounded-xl border px-3 py-2.5 text-left transition-colors hover:bg-hover",
        "focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-ring",
        selected && "border-primary bg-primary-soft",
      )}
    >
      {children}
      {selected && <Check className="ml-auto size-4 shrink-0 text-primary" aria-hidden />}
    </button>
  );
}

// Arrow keys move the choice (and the focus) through the options, wrapping at either end.
function useRovingChoice<T>(values: T[], selected: T, onSelect: (value: T) => void) {
  const group = useRef<HTMLDivElement>(null);
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    const forward = event.key === "ArrowDown" || event.key === "ArrowRight";
    const back = event.key === "ArrowUp" || event.key === "ArrowLeft";
    if (!forward && !back) return;
    event.preventDefault();
    const current = Math.max(0, values.indexOf(selected));
    const index = (current + (forward ? 1 : -1) + values.length) % values.length;
    onSelect(values[index] as T);
    const options = group.current?.querySelectorAll<HTMLButtonElement>('[role="radio"]');
    options?.[index]?.focus();
  };
  return { group, onKeyDown };
}

function ListPlaceholder({ rows }: { rows: number }) {
  return (
    <div className="flex flex-col gap-2" aria-hidden>
      {Array.from({ length: rows }, (_, index) => (
        <Skeleton key={index} className="h-12 rounded-xl" />
      ))}
    </div>
  );
}

export function CameraPicker({
  selectedId,
  onSelect,
  permission,
  live,
}: {
  selectedId: string | null;
  onSelect: (id: string | null) => void;
  permission: PermissionStatus | undefined;
  live: boolean;
}) {
  const cameras = useCameras();
  const chosen = chosenCameraId(cameras.data, selectedId);
  const values: (string | null)[] = [null, ...(cameras.data ?? []).map((camera) => camera.id)];
  const { group, onKeyDown } = useRovingChoice(values, chosen, onSelect);

  let list;
  if (cameras.isError && !cameras.data) {
    list = <ErrorPanel compact error={cameras.error} onRetry={() => void cameras.refetch()} />;
  } else if (cameras.isPending) {
    list = <ListPlaceholder rows={2} />;
  } else if (cameras.data.length === 0) {
    list = <p className="text-[12.5px] text-muted-foreground">No cameras found. Connect a camera.</p>;
  } else {
    list = (
      <div ref={group} role="radiogroup" aria-label="Camera" className="flex flex-col gap-2">
        <RadioOption selected={chosen === null} onSelect={() => onSelect(null)} onKeyDown={onKeyDown}>
          <CameraIcon className="size-4 shrink-0 text-muted-foreground" aria-hidden />
          <span>
            <span className="block text-[13px] font-medium">System Default</span>
            <span className="block text-[12px] text-muted-foreground">Whichever camera this computer picks</span>
          </span>
        </RadioOption>
        {cameras.data.map((camera) => (
          <RadioOption key={camera.id} selected={chosen === camera.id} onSelect={() => onSelect(camera.id)} onKeyDown={onKeyDown}>
            <CameraIcon className="size-4 shrink-0 text-muted-foreground" aria-hidden />
            <span className="min-w-0">
              <span className="flex items-center gap-1.5 text-[13px] font-medium">
                <span className="truncate">{camera.name}</span>
                {camera.is_default && <Badge size="sm">Default</Badge>}
              </span>
              <span className="block text-[12px] text-muted-foreground">{cameraKindLabels[camera.kind] ?? camera.kind}</span>
            </span>
          </RadioOption>
        ))}
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-3">
      <CameraPreview cameraId={chosen} mirror={false} active={permission === "granted" && live} fill />
      {permission && permission !== "granted" && (
        <PermissionWarning
          title="Camera access is needed"
          text={`kovane capture records only the camera you pick here. ${permissionGuidance.camera}`}
          kind="camera"
          status={permission}
        />
      )}
      {cameras.isError && cameras.data && <ErrorPanel compact error={cameras.error} onRetry={() => void cameras.refetch()} />}
      {list}
    </div>
  );
}

export function DevicePicker({
  selectedId,
  onSelect,
  permission,
  live,
}: {
  selectedId: string | null;
  onSelect: (id: string) => void;
  permission: PermissionStatus | undefined;
  live: boolean;
}) {
  const devices = useScreenDevices(true, live);
  const device = chosenDevice(devices.data?.devices, selectedId);
  const ids = (devices.data?.devices ?? []).map((candidate) => candidate.id);
  const { group, onKeyDown } = useRovingChoice(ids, device?.id ?? "", onSelect);
  const status = devices.data?.status ?? "searching";

  let list;
  if (devices.isError && !devices.data) {
    list = <ErrorPanel compact error={devices.error} onRetry={() => void devices.refetch()} />;
  } else if (devices.isPending) {
    list = <ListPlaceholder rows={1} />;
  } else if (devices.data.devices.length > 0) {
    list = (
      <div ref={group} role="radiogroup" aria-label="Capture device" className="flex flex-col gap-2">
        {devices.data.devices.map((candidate) => {
          return (
            <RadioOption
              key={candidate.id}
              selected={candidate.id === device?.id}
              onSelect={() => onSelect(candidate.id)}
              onKeyDown={onKeyDown}
            >
              <Cable className="size-4 shrink-0 text-muted-foreground" aria-hidden />
              <span className="min-w-0">
                <span className="block truncate text-[13px] font-medium">{candidate.name}</span>
                <span className="tabular block text-[12px] text-muted-foreground">
                  Capture device · {candidate.width} × {candidate.height}
                </span>
              </span>
            </RadioOption>
          );
        })}
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-3">
      {device ? (
        <CameraPreview cameraId={device.id} mirror={false} shape="rounded_rectangle" active={permission === "granted" && live} fill />
      ) : (
        <div className="flex aspect-video w-full flex-col items-center justify-center gap-2 rounded-2xl bg-muted p-6 text-center">
          <Cable className="size-6 text-muted-foreground" aria-hidden />
          <p className="text-[14px] font-semibold">{deviceStatusHeadings[status]}</p>
          <p aria-live="polite" className="max-w-[28rem] text-[12.5px] text-muted-foreground">
            {devices.data?.guidance || "Looking for devices…"}
          </p>
        </div>
      )}
      {permission && permission !== "granted" && (
        <PermissionWarning
          title="Camera access is needed"
          text={`This computer treats a video capture device like a camera. ${permissionGuidance.camera}`}
          kind="camera"
          status={permission}
        />
      )}
      {devices.isError && devices.data && <ErrorPanel compact error={devices.error} onRetry={() => void devices.refetch()} />}
      {list}
      <p className="text-[12px] text-muted-foreground">
        Keep the device connected while recording. If its picture changes shape, all of it stays in view with bars at
        the sides.
      </p>
    </div>
  );
}

export function DetectedCameras({ compact = false }: { compact?: boolean }) {
  const cameras = useCameras();
  if (cameras.isError && !cameras.data) return <ErrorPanel compact error={cameras.error} onRetry={() => void cameras.refetch()} />;
  if (cameras.isPending) return <ListPlaceholder rows={2} />;
  if (cameras.data.length === 0) return <p className="text-[12.5px] text-muted-foreground">No cameras detected.</p>;
  return (
    <ul className="flex flex-col gap-1">
      {cameras.data.map((camera: Camera) => (
        <li key={camera.id} className={cn("flex items-center gap-2.5 rounded-lg", compact ? "py-1" : "py-2")}>
          <CameraIcon className="size-3.5 shrink-0 text-muted-foreground" aria-hidden />
          <span className="min-w-0 flex-1 truncate text-[12.5px]">{camera.name}</span>
          <span className="text-[11.5px] text-muted-foreground">{cameraKindLabels[camera.kind] ?? camera.kind}</span>
          {camera.is_default && <Badge size="sm">Default</Badge>}
        </li>
      ))}
    </ul>
  );
}
