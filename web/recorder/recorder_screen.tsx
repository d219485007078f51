// Choose what to record and how, start after an optional countdown, follow the recording while
// it runs, and land on the finished recording.

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { AppWindow, Cable, Camera, Crop, HardDrive, LoaderCircle, Monitor, type LucideIcon } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useNavigate, useParams } from "react-router";

import { PermissionButton } from "../app/home/permission_controls";
import type { AppError } from "../data/app_error";
import { api } from "../data/commands";
import { ErrorPanel } from "../data/error_panel";
import { permissionGuidance } from "../data/permission_guidance";
import { useDebouncedValue, useHotkey, usePageVisible } from "../data/hooks";
import { useAppStatus, usePermissions } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import { useRecorderControls } from "../data/recorder_controls";
import { useSettings } from "../data/settings";
import { uiStore } from "../data/stores";
import { useStore } from "../data/store";
import type { Permissions, RecordingConfig, StorageEstimate } from "../data/types";
import { IconBadge } from "../ui/badge";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { useKeepNoticesAbove } from "../ui/notice_clearance";
import { PageContainer, PageHeader } from "../ui/page";
import { CameraPicker, DevicePicker, PermissionWarning, useCameras, useScreenDevices } from "./camera_pickers";
import { CountdownOverlay } from "./countdown_overlay";
import { LiveRecordingView } from "./live_view";
import { RecordingOptionsPanel } from "./options_panel";
import { PreviewPanel } from "./preview_panel";
import {
  advancedOptionsValid,
  audioChanges,
  buildRecordingConfig,
  draftFromSettings,
  followSettingsAudio,
  type RecordingDraft,
} from "./recording_config";
import { AreaPicker, DisplayPicker, WindowPicker } from "./source_pickers";
import { defaultDisplayId, deriveSource, isScreenMode, modeInfo, type RecorderMode } from "./sources";
import { countdownTick, estimateLines, estimateTone, startBlocker, type StartBlocker } from "./start_checks";

const modeIcons: Record<RecorderMode, LucideIcon> = {
  screen: Monitor,
  window: AppWindow,
  area: Crop,
  camera: Camera,
  device: Cable,
};

const toneClasses = {
  danger: "border-danger/40 [&_[data-tile]]:bg-danger-soft [&_[data-tile]]:text-danger",
  warning: "border-warning/40 [&_[data-tile]]:bg-warning-soft [&_[data-tile]]:text-warning",
  neutral: "border-border-strong [&_[data-tile]]:bg-muted [&_[data-tile]]:text-muted-foreground",
};

function StartBar({
  estimate,
  hasConfig,
  loading,
  failed,
  blocker,
  pending,
  onStart,
}: {
  estimate: StorageEstimate | undefined;
  hasConfig: boolean;
  loading: boolean;
  failed: boolean;
  blocker: StartBlocker | null;
  pending: boolean;
  onStart: () => void;
}) {
  const shown = hasConfig ? estimate : undefined;
  const lines = shown ? estimateLines(shown) : null;
  const tone = estimateTone(shown?.level);
  const bar = useRef<HTMLDivElement>(null);
  useKeepNoticesAbove(bar);
  return (
    <div
      ref={bar}
      className={cn(
        "sticky bottom-3 z-20 mt-5 flex flex-wrap items-center gap-4 rounded-2xl border bg-card/95 p-3 shadow-pop backdrop-blur-xl",
        toneClasses[tone],
        tone !== "neutral" && (tone === "danger" ? "text-danger" : "text-warning"),
      )}
    >
      <span data-tile className="flex size-9 shrink-0 items-center justify-center rounded-xl">
        <HardDrive className="size-4" aria-hidden />
      </span>
      <div className="min-w-0 flex-1 text-[12.5px]">
        {lines ? (
          <>
            <p className="tabular flex items-center gap-1.5 font-medium text-foreground">
              <span className="truncate">
                {lines.first}
                {lines.cameraNote && <span className="text-muted-foreground">{lines.cameraNote}</span>}
              </span>
              {loading && <LoaderCircle className="size-3.5 shrink-0 animate-spin" aria-hidden />}
            </p>
            <p className={cn(tone === "neutral" && "text-muted-foreground")}>{lines.second}</p>
          </>
        ) : failed && hasConfig ? (
          <p className="text-muted-foreground">Storage estimate unavailable</p>
        ) : loading && hasConfig ? (
          <p className="flex items-center gap-1.5 text-muted-foreground">
            <LoaderCircle className="size-3.5 animate-spin" aria-hidden />
            Estimating storage…
          </p>
        ) : (
          <p className="text-muted-foreground">Select a source to see the storage estimate</p>
        )}
      </div>
      <div className="flex items-center gap-3">
        {blocker && (
          <span id="start-blocker" className="flex items-center gap-2 text-[12.5px] text-muted-foreground">
            {blocker.message}
            {blocker.permission && (
              <PermissionButton kind={blocker.permission.kind} status={blocker.permission.status} size="sm" />
            )}
          </span>
        )}
        <Button
          variant="primary"
          size="lg"
          className="min-w-[168px] rounded-full"
          disabled={!!blocker}
          loading={pending}
          aria-describedby={blocker ? "start-blocker" : undefined}
          onClick={onStart}
        >
          {!pending && <span className="size-2 rounded-full bg-current" aria-hidden />}
          Start Recording
        </Button>
      </div>
    </div>
  );
}

export default function RecorderScreen() {
  const mode = (useParams().mode ?? "screen") as RecorderMode;
  const info = modeInfo[mode];
  const navigate = useNavigate();
  const client = useQueryClient();
  const visible = usePageVisible();
  const controls = useRecorderControls();
  const { snapshot, active } = controls;
  const draftSource = useStore(uiStore, (state) => state.sourceDraft);
  const { settings, patch } = useSettings();
  const status = useAppStatus();
  const permissionsQuery = usePermissions();
  const permissions: Partial<Permissions> = permissionsQuery.data ?? status.data?.permissions ?? {};
  const system = status.data?.system;

  const [draft, setDraft] = useState<RecordingDraft | null>(null);
  const [countdown, setCountdown] = useState<{ remaining: number; total: number } | null>(null);
  const heldConfig = useRef<RecordingConfig | null>(null);
  const [startError, setStartError] = useState<AppError | null>(null);
  const handled = useRef<string | null>(null);

  const live = visible && !active && !countdown && controls.pending !== "start";
  const displays = useQuery({ queryKey: queryKeys.displays, queryFn: api.listDisplays, staleTime: 10_000 });
  const windows = useQuery({
    queryKey: queryKeys.windows,
    queryFn: api.listWindows,
    staleTime: 5_000,
    enabled: mode === "window" || snapshot?.source?.type === "window",
  });
  // With no microphone at all the recording is made without one; the setting stays as it is.
  const microphones = useQuery({
    queryKey: queryKeys.microphones,
    queryFn: api.listMicrophones,
    staleTime: 30_000,
    enabled: draft?.microphone === true,
  });
  const microphoneFound = microphones.data?.length !== 0;
  const devices = useScreenDevices(mode === "device", live);
  const cameras = useCameras(mode === "camera");

  // The main display is chosen whenever the remembered one is missing from a new list.
  useEffect(() => {
    const id = defaultDisplayId(displays.data, uiStore.get().sourceDraft.display_id);
    if (id !== null) uiStore.updateSourceDraft({ display_id: id });
  }, [displays.data]);

  // The working copy starts from the settings and follows their audio choices.
  useEffect(() => {
    if (!settings) return;
    setDraft((current) => (current ? followSettingsAudio(current, settings) : draftFromSettings(settings)));
  }, [
    settings,
    settings?.recording.microphone,
    settings?.recording.microphone_id,
    settings?.recording.microphone_noise_reduction,
    settings?.recording.system_audio,
  ]);

  const changeDraft = (change: Partial<RecordingDraft>) => {
    setDraft((current) => (current ? { ...current, ...change } : current));
    const audio = audioChanges(change);
    if (audio) patch("recording", audio);
  };

  const source = deriveSource(mode, draftSource, {
    displays: displays.data,
    windows: windows.data,
    cameras: mode === "camera" ? cameras.data : undefined,
    devices: devices.data?.devices,
  });
  const config = useMemo(
    () =>
      source && draft && settings && status.data
        ? buildRecordingConfig(source, draft, settings.recording.keyframe_interval_seconds, system, microphoneFound)
        : null,
    [source && JSON.stringify(source), draft, settings, status.data, system, microphoneFound],
  );

  // The estimate follows the configuration once it has stayed the same for 350 ms.
  const configText = config ? JSON.stringify(config) : "";
  const settledText = useDebouncedValue(configText, 350);
  const estimate = useQuery({
    queryKey: ["recorder", "estimate", settledText],
    queryFn: () => api.estimateStorage(JSON.parse(settledText) as RecordingConfig),
    enabled: settledText !== "" && !active,
    staleTime: 15_000,
    retry: false,
    placeholderData: (previous) => previous,
  });
  const estimateLoading = !!config && (estimate.isFetching || configText !== settledText);

  const blocker = startBlocker({
    hasDraft: !!draft,
    state: snapshot?.state ?? "idle",
    mode,
    source,
    deviceGuidance: devices.data?.guidance,
    permissions,
    microphoneOn: draft?.microphone ?? false,
    webcamOverlayOn: draft?.camera_enabled ?? false,
    advancedValid: draft ? advancedOptionsValid(draft) : true,
    estimateLevel: config ? (estimate.data?.level ?? null) : null,
  });

  const begin = (held: RecordingConfig) => {
    controls.start(held).catch((error: AppError) => {
      if (error.code !== "Cancelled") setStartError(error);
    });
  };
  const onStart = () => {
    if (blocker || !config || controls.pending) return;
    setStartError(null);
    const seconds = settings?.general.countdown_seconds ?? 0;
    if (seconds > 0) {
      heldConfig.current = config;
      setCountdown({ remaining: seconds, total: seconds });
      // The sound starts flowing while the countdown runs, so the recording has it from its first picture.
      api.prepareRecording(config).catch(() => undefined);
    } else {
      begin(config);
    }
  };

  useEffect(() => {
    if (!countdown) return;
    const timer = window.setTimeout(() => {
      const next = countdownTick(countdown);
      setCountdown(next);
      if (!next && heldConfig.current) begin(heldConfig.current);
    }, 1000);
    return () => window.clearTimeout(timer);
    // begin reads the latest controls; the timer only needs to follow the countdown.
  }, [countdown]);
  useHotkey("escape", () => setCountdown(null), { allowInInputs: true, enabled: !!countdown });

  useEffect(() => {
    if (!active) return;
    setCountdown(null);
    setStartError(null);
  }, [active]);

  // A finished recording is acknowledged once and opened, whatever the acknowledgement answers.
  const completedId = snapshot?.state === "completed" ? snapshot.completed_recording_id : null;
  useEffect(() => {
    if (!completedId || handled.current === completedId) return;
    handled.current = completedId;
    void controls
      .acknowledge()
      .catch(() => undefined)
      .finally(() => void navigate(`/recordings/${encodeURIComponent(completedId)}?completed=1`, { replace: true }));
  }, [completedId]);

  const refreshWindows = () => {
    void windows.refetch();
    client.removeQueries({ queryKey: ["thumb", "window"] });
  };

  const Icon = modeIcons[mode];
  const screenStatus = permissions.screen_recording;
  const screenMode = isScreenMode(mode);

  return (
    <PageContainer>
      <PageHeader
        icon={
          <IconBadge tone={info.tone} size="lg">
            <Icon />
          </IconBadge>
        }
        title={info.title}
        subtitle={active ? "A recording is in progress." : info.subtitle}
      />

      {snapshot?.state === "failed" && (
        <ErrorPanel
          className="mb-4"
          error={snapshot.error ?? { code: "RecordingFailed", message: "" }}
          onDismiss={() => void controls.acknowledge().catch(() => undefined)}
        />
      )}

      {active && snapshot ? (
        <LiveRecordingView
          snapshot={snapshot}
          displays={displays.data}
          windows={windows.data}
          showMetrics={settings?.advanced.show_metrics === true}
        />
      ) : (
        <>
          {startError && <ErrorPanel className="mb-4" error={startError} onDismiss={() => setStartError(null)} />}
          {screenMode && screenStatus && screenStatus !== "granted" && (
            <div className="mb-4">
              <PermissionWarning
                title="Screen Recording permission is required"
                text={permissionGuidance.screen_recording}
                kind="screen_recording"
                status={screenStatus}
              />
            </div>
          )}
          <div className="grid gap-5 lg:grid-cols-[minmax(0,1fr)_300px]">
            <div className="flex min-w-0 flex-col gap-5">
              {mode === "device" ? (
                <DevicePicker
                  selectedId={draftSource.device_id}
                  onSelect={(device_id) => uiStore.updateSourceDraft({ device_id })}
                  permission={permissions.camera}
                  live={live}
                />
              ) : mode === "camera" ? (
                <CameraPicker
                  selectedId={draftSource.camera_id}
                  onSelect={(camera_id) => uiStore.updateSourceDraft({ camera_id })}
                  permission={permissions.camera}
                  live={live}
                />
              ) : (
                <PreviewPanel mode={mode} source={source} displays={displays.data} windows={windows.data} live={live} />
              )}
              {screenMode && (
                <section aria-label={info.section}>
                  <h2 className="mb-2.5 text-[15px] font-semibold">{info.section}</h2>
                  {mode === "screen" && (
                    <DisplayPicker
                      displays={displays.data}
                      isLoading={displays.isPending}
                      error={displays.error}
                      onRetry={() => void displays.refetch()}
                      selectedId={draftSource.display_id}
                      onSelect={(display_id) => uiStore.updateSourceDraft({ display_id })}
                    />
                  )}
                  {mode === "window" && (
                    <WindowPicker
                      windows={windows.data}
                      isLoading={windows.isPending}
                      isFetching={windows.isFetching}
                      error={windows.error}
                      onRefresh={refreshWindows}
                      selectedId={draftSource.window_id}
                      onSelect={(window_id) => uiStore.updateSourceDraft({ window_id })}
                    />
                  )}
                  {mode === "area" && (
                    <AreaPicker
                      area={draftSource.area}
                      aspectRatio={draftSource.aspect_ratio}
                      displays={displays.data}
                      onAspectRatioChange={(aspect_ratio) => uiStore.updateSourceDraft({ aspect_ratio })}
                      onAreaChange={(area) => uiStore.updateSourceDraft({ area })}
                    />
                  )}
                </section>
              )}
            </div>
            <aside aria-label="Recording options" className="lg:sticky lg:top-2 lg:self-start">
              <RecordingOptionsPanel
                draft={draft}
                onChange={changeDraft}
                system={system}
                permissions={permissions}
                cameraOnly={mode === "camera"}
                deviceSource={mode === "device"}
                microphoneFound={microphoneFound}
                drawingShortcut={settings?.shortcuts.enabled === true ? settings.shortcuts.toggle_drawing : undefined}
              />
            </aside>
          </div>
          <StartBar
            estimate={estimate.data}
            hasConfig={!!config}
            loading={estimateLoading}
            failed={estimate.isError}
            blocker={blocker}
            pending={controls.pending === "start"}
            onStart={onStart}
          />
          {countdown && (
            <CountdownOverlay remaining={countdown.remaining} total={countdown.total} onCancel={() => setCountdown(null)} />
          )}
        </>
      )}
    </PageContainer>
  );
}
