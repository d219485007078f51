// The General, Notifications, Appearance, Advanced and About sections, with launch at login, updates
// and the reset of every setting.

import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { Check, Minus, RotateCcw } from "lucide-react";
import { useState } from "react";

import { api } from "../data/commands";
import { notice, showErrorToast } from "../data/notices";
import { useAppStatus } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import { setConfirmedSettings } from "../data/settings_write";
import type { LaunchAtLoginStatus, SystemInfo, UpdateInfo } from "../data/types";
import { AppLogo } from "../ui/app_logo";
import { Badge } from "../ui/badge";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { ConfirmDialog } from "../ui/dialog";
import { SegmentedControl } from "../ui/segmented_control";
import { Skeleton } from "../ui/skeleton";
import { SettingRow, SettingsCard, SelectRow, ToggleRow, type SectionProps } from "./settings_rows";

const launchKey = ["launch-at-login"] as const;

function LaunchAtLoginRow() {
  const client = useQueryClient();
  const query = useQuery({ queryKey: launchKey, queryFn: api.getLaunchAtLogin, refetchOnWindowFocus: true, retry: false });
  const change = useMutation({
    mutationFn: (enabled: boolean) => api.setLaunchAtLogin(enabled),
    onMutate: async (enabled) => {
      await client.cancelQueries({ queryKey: launchKey });
      const previous = client.getQueryData<LaunchAtLoginStatus>(launchKey);
      client.setQueryData(launchKey, { enabled, requires_approval: false });
      return { previous };
    },
    onSuccess: (status) => client.setQueryData(launchKey, status),
    onError: (error, _enabled, context) => {
      client.setQueryData(launchKey, context?.previous);
      showErrorToast(error, "Couldn't change Launch at login");
    },
  });
  const description = query.isError
    ? "Couldn't read the login item. Manage it in your desktop's startup applications."
    : query.data?.requires_approval
      ? "Waiting for approval — allow kovane capture in your desktop's startup applications."
      : "Start kovane capture when you log in, with the capture dock ready.";
  return (
    <ToggleRow
      label="Launch at login"
      description={description}
      checked={query.data?.enabled ?? false}
      disabled={query.isPending || query.isError || change.isPending}
      onCheckedChange={(enabled) => change.mutate(enabled)}
    />
  );
}

function UpdatesRow() {
  const [state, setState] = useState<"idle" | "checking" | "installing">("idle");
  const [info, setInfo] = useState<UpdateInfo | null>(null);
  const check = async () => {
    setState("checking");
    try {
      const answer = await api.checkForUpdate();
      setInfo(answer);
      if (!answer.available) notice.success("You're up to date", { description: `Version ${answer.current_version}.` });
    } catch (error) {
      showErrorToast(error, "Couldn't check for updates");
    } finally {
      setState("idle");
    }
  };
  const install = async () => {
    setState("installing");
    try {
      if (!(await api.installUpdate())) notice.info("Nothing to install");
    } catch (error) {
      showErrorToast(error, "Couldn't install the update");
    } finally {
      setState("idle");
    }
  };
  return (
    <SettingRow
      label="Updates"
      description={
        info?.available
          ? `Version ${info.version} is available. You have ${info.current_version}.`
          : "Check whether a newer version of kovane capture has been published."
      }
      control={
        info?.available ? (
          <Button size="sm" variant="primary" disabled={state === "installing"} onClick={install}>
            {state === "installing" ? "Installing…" : `Update to ${info.version}`}
          </Button>
        ) : (
          <Button size="sm" disabled={state === "checking"} onClick={check}>
            {state === "checking" ? "Checking…" : "Check for Updates"}
          </Button>
        )
      }
    />
  );
}

function ResetRow() {
  const client = useQueryClient();
  const [open, setOpen] = useState(false);
  const reset = useMutation({
    mutationFn: api.resetSettings,
    onSuccess: (settings) => {
      setConfirmedSettings(client, settings);
      void client.invalidateQueries({ queryKey: queryKeys.storage });
      setOpen(false);
      notice.success("Settings reset to defaults");
    },
    onError: (error) => showErrorToast(error, "Couldn't reset settings"),
  });
  return (
    <>
      <SettingRow
        label="Reset all settings"
        description="Restores every preference to its default. Recordings and screenshots are not affected."
        control={
          <Button size="sm" variant="danger" onClick={() => setOpen(true)}>
            <RotateCcw aria-hidden /> Reset All Settings…
          </Button>
        }
      />
      <ConfirmDialog
        open={open}
        onOpenChange={setOpen}
        title="Reset all settings?"
        description="Every preference returns to its default value. Your recordings, screenshots and library are not changed."
        confirmLabel="Reset"
        loading={reset.isPending}
        onConfirm={() => reset.mutate()}
      />
    </>
  );
}

export function GeneralSettingsSection({ settings, patch }: SectionProps) {
  const general = settings.general as Record<string, unknown>;
  return (
    <>
      <SettingsCard title="App">
        <ToggleRow
          label="Show tray icon"
          description="Quick access to recording and screenshots from the panel's tray."
          checked={general.show_menu_bar_icon === true}
          onCheckedChange={(value) => patch("general", { show_menu_bar_icon: value })}
        />
        <ToggleRow
          label="Open the capture dock at launch"
          description="The dock sits on a screen edge for quick screenshots and recordings. While you record it always shows pause, stop, mic and webcam controls — they never appear in the video."
          checked={general.show_capture_panel === true}
          onCheckedChange={(value) => patch("general", { show_capture_panel: value })}
        />
        <SelectRow
          label="Countdown before recording"
          description="Gives you a moment to get ready after you press Record."
          value={String(settings.general.countdown_seconds ?? 0)}
          options={[
            { value: "0", label: "Off" },
            { value: "3", label: "3 seconds" },
            { value: "5", label: "5 seconds" },
          ]}
          onValueChange={(value) => patch("general", { countdown_seconds: Number(value) })}
        />
      </SettingsCard>
      <SettingsCard title="Startup & Updates">
        <LaunchAtLoginRow />
        <UpdatesRow />
      </SettingsCard>
      <SettingsCard title="Reset">
        <ResetRow />
      </SettingsCard>
    </>
  );
}

export function NotificationSettingsSection({ settings, patch }: SectionProps) {
  const section = settings.notifications as Record<string, unknown>;
  const enabled = section.enabled === true;
  return (
    <>
      <SettingsCard title="Notifications">
        <ToggleRow
          label="Allow notifications"
          description="Show desktop notifications from kovane capture."
          checked={enabled}
          onCheckedChange={(value) => patch("notifications", { enabled: value })}
        />
      </SettingsCard>
      <SettingsCard title="Notify Me When">
        <ToggleRow
          label="A recording is saved"
          checked={section.recording_completed === true}
          disabled={!enabled}
          onCheckedChange={(value) => patch("notifications", { recording_completed: value })}
        />
        <ToggleRow
          label="A screenshot is saved"
          checked={section.screenshot_saved === true}
          disabled={!enabled}
          onCheckedChange={(value) => patch("notifications", { screenshot_saved: value })}
        />
      </SettingsCard>
    </>
  );
}

function ThemePreview({ theme }: { theme: "system" | "light" | "dark" }) {
  const drawing = (dark: boolean) => (
    <div className={cn("absolute inset-0 flex", dark ? "bg-[#1c1c1f]" : "bg-[#f4f4f5]")}>
      <div className={cn("flex w-[34%] flex-col gap-1 p-1.5", dark ? "bg-[#26262a]" : "bg-[#e6e6e9]")}>
        <div className="flex gap-0.5">
          {["#ff5f57", "#febc2e", "#28c840"].map((colour) => (
            <span key={colour} className="size-1.5 rounded-full" style={{ background: colour }} />
          ))}
        </div>
        <span className={cn("h-1 w-4/5 rounded", dark ? "bg-white/25" : "bg-black/15")} />
        <span className={cn("h-1 w-3/5 rounded", dark ? "bg-white/25" : "bg-black/15")} />
      </div>
      <div className="flex flex-1 flex-col gap-1.5 p-2">
        <span className={cn("h-1.5 w-1/2 rounded", dark ? "bg-white/40" : "bg-black/25")} />
        <span className={cn("flex-1 rounded", dark ? "bg-white/10" : "bg-black/8")} />
      </div>
    </div>
  );
  return (
    <div className="relative h-[74px] w-[112px] overflow-hidden rounded-lg border border-border" aria-hidden>
      {drawing(theme === "dark")}
      {theme === "system" && <div className="absolute inset-0" style={{ clipPath: "polygon(55% 0, 100% 0, 100% 100%, 45% 100%)" }}>{drawing(true)}</div>}
    </div>
  );
}

const themeOptions = [
  { value: "system", label: "Auto" },
  { value: "light", label: "Light" },
  { value: "dark", label: "Dark" },
] as const;

const motionDescriptions: Record<string, string> = {
  reduce: "Transitions are minimized throughout the app.",
  full: "All animations play, even if the desktop asks for reduced animations.",
};

export function AppearanceSettingsSection({ settings, patch }: SectionProps) {
  const theme = settings.appearance.theme ?? "system";
  const motion = settings.appearance.motion ?? "system";
  return (
    <>
      <SettingsCard title="Appearance">
        <div className="py-3 pr-4">
          <div id="theme-heading" className="text-[13px] font-medium">
            Theme
          </div>
          <div role="radiogroup" aria-labelledby="theme-heading" className="mt-2 flex gap-4">
            {themeOptions.map((option) => (
              <button
                key={option.value}
                type="button"
                role="radio"
                aria-checked={theme === option.value}
                onClick={() => patch("appearance", { theme: option.value })}
                className="flex flex-col items-center gap-1.5"
              >
                <span className={cn("rounded-[10px] p-0.5", theme === option.value && "ring-2 ring-primary")}>
                  <ThemePreview theme={option.value} />
                </span>
                <span className={cn("text-[12px]", theme === option.value && "font-semibold")}>{option.label}</span>
              </button>
            ))}
          </div>
          <p className="mt-2 text-[12px] text-muted-foreground">Auto follows your desktop's appearance setting.</p>
        </div>
      </SettingsCard>
      <SettingsCard title="Motion">
        <SettingRow
          label="Animations"
          description={motionDescriptions[motion] ?? "Follows your desktop's animations setting."}
          control={
            <SegmentedControl
              size="sm"
              aria-label="Animations"
              value={motion}
              options={[
                { value: "system", label: "System" },
                { value: "reduce", label: "Reduce" },
                { value: "full", label: "Full" },
              ]}
              onValueChange={(value) => patch("appearance", { motion: value as "system" | "reduce" | "full" })}
            />
          }
        />
      </SettingsCard>
    </>
  );
}

export function AdvancedSettingsSection({ settings, patch }: SectionProps) {
  return (
    <SettingsCard title="Diagnostics">
      <ToggleRow
        label="Show live recording metrics"
        description="Display frame rate, dropped frames, bitrate and audio levels while recording."
        checked={settings.advanced.show_metrics === true}
        onCheckedChange={(value) => patch("advanced", { show_metrics: value })}
      />
    </SettingsCard>
  );
}

const capabilities: { key: keyof SystemInfo; label: string }[] = [
  { key: "supports_screen_capture_kit", label: "Screen capture" },
  { key: "supports_system_audio", label: "System audio" },
  { key: "supports_microphone_capture", label: "Microphone capture" },
  { key: "supports_screenshot_manager", label: "Screenshot manager" },
  { key: "supports_hevc", label: "HEVC encoding" },
  { key: "supports_prores", label: "ProRes encoding" },
];

export function AboutSettingsSection() {
  const status = useAppStatus();
  const system = status.data?.system;
  return (
    <>
      <div className="card-surface flex flex-col items-center gap-2 py-6">
        <AppLogo size={64} />
        <h2 className="text-[16px] font-semibold">kovane capture</h2>
        {status.data ? (
          <p className="selectable text-[12.5px] text-muted-foreground">Version {status.data.version}</p>
        ) : (
          <Skeleton className="h-4 w-24" />
        )}
      </div>
      <SettingsCard title="This computer">
        {!system ? (
          <div className="py-3 pr-4">
            <Skeleton className="h-4 w-1/2" />
          </div>
        ) : (
          <>
            <SettingRow label="System" control={<span className="selectable text-[12.5px] text-muted-foreground">{system.os_version}</span>} />
            <SettingRow label="Architecture" control={<span className="selectable text-[12.5px] text-muted-foreground">{system.arch}</span>} />
            {capabilities.map((capability) => (
              <SettingRow
                key={capability.key}
                label={capability.label}
                control={
                  system[capability.key] ? (
                    <Badge variant="success">
                      <Check className="size-3" aria-hidden /> Supported
                    </Badge>
                  ) : (
                    <Badge variant="neutral">
                      <Minus className="size-3" aria-hidden /> Unavailable
                    </Badge>
                  )
                }
              />
            ))}
          </>
        )}
      </SettingsCard>
    </>
  );
}
