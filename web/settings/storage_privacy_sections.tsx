// Where files go and how they are named, how full the disk is, and what stays on this computer: the
// on-device features, links from other apps and the permissions.

import { useQuery, useQueryClient } from "@tanstack/react-query";
import { AlertTriangle, ExternalLink, FolderOpen, HardDrive, ShieldCheck } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { PermissionButton, PermissionStatusBadge } from "../app/home/permission_controls";
import { languageOptions } from "../editor/captions_section";
import { permissionLabels } from "../app/home/labels";
import { api } from "../data/commands";
import { expandFileNameTemplate, formatBytes } from "../data/format";
import { showErrorToast } from "../data/notices";
import { usePermissions, useStorageStatus } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import type { PermissionKind } from "../data/types";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Skeleton } from "../ui/skeleton";
import { CommitField, SelectRow, SettingRow, SettingsCard, ToggleRow, type SectionProps } from "./settings_rows";
import { templateError } from "./settings_fields";

function useNow(interval: number) {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(new Date()), interval);
    return () => window.clearInterval(timer);
  }, [interval]);
  return now;
}

function FolderRow({
  label,
  description,
  path,
  kind,
  onChosen,
}: {
  label: string;
  description: string;
  path: string;
  kind: "recordings" | "screenshots";
  onChosen: (path: string) => void;
}) {
  const [busy, setBusy] = useState(false);
  const choose = async () => {
    setBusy(true);
    try {
      const chosen = await api.chooseDirectory(kind);
      if (chosen) onChosen(chosen);
    } catch (error) {
      showErrorToast(error, "Couldn't choose folder");
    } finally {
      setBusy(false);
    }
  };
  return (
    <SettingRow
      label={label}
      description={
        <>
          {description}
          <span className="selectable mt-0.5 block truncate font-mono text-[11px] [direction:rtl] text-left" title={path}>
            {path}
          </span>
        </>
      }
      control={
        <Button size="sm" loading={busy} aria-label={`Choose ${label} folder`} onClick={choose}>
          <FolderOpen aria-hidden /> Choose…
        </Button>
      }
    />
  );
}

export function StorageSettingsSection({ settings, patch }: SectionProps) {
  const client = useQueryClient();
  const storage = settings.storage as Record<string, unknown>;
  const recordingsDir = String(storage.recordings_dir ?? "");
  const template = String(storage.file_name_template ?? "");
  const [draft, setDraft] = useState(template);
  const now = useNow(1000);
  const status = useStorageStatus();
  const seenFolder = useRef(recordingsDir);
  useEffect(() => {
    if (seenFolder.current === recordingsDir) return;
    seenFolder.current = recordingsDir;
    void client.invalidateQueries({ queryKey: queryKeys.storage });
  }, [client, recordingsDir]);
  const previewTemplate = draft.trim() !== "" && templateError(draft) === null ? draft.trim() : template;
  const volume = status.data?.recordings;
  const used = volume && volume.total_bytes > 0 ? Math.round((1 - volume.available_bytes / volume.total_bytes) * 100) : 0;
  return (
    <>
      <SettingsCard title="Locations">
        <FolderRow label="Recordings" description="New recordings are saved here." path={recordingsDir} kind="recordings" onChosen={(path) => patch("storage", { recordings_dir: path })} />
        <FolderRow
          label="Screenshots"
          description="New screenshots are saved here."
          path={String(storage.screenshots_dir ?? "")}
          kind="screenshots"
          onChosen={(path) => patch("storage", { screenshots_dir: path })}
        />
      </SettingsCard>
      <SettingsCard title="File Names">
        <SettingRow
          label="File name template"
          description={
            <>
              Tokens: <code>{"{date}"}</code> <code>{"{time}"}</code>
            </>
          }
          control={
            <CommitField
              aria-label="File name template"
              spellCheck={false}
              className="w-60"
              value={template}
              validate={templateError}
              onDraftChange={setDraft}
              onCommit={(text) => patch("storage", { file_name_template: text.trim() })}
            />
          }
          content={
            <div className="mr-4 rounded-lg bg-muted/60 px-3 py-2 text-[12px]">
              <span className="text-muted-foreground">Preview</span>{" "}
              <span className="selectable font-mono" data-testid="template-preview">
                {expandFileNameTemplate(previewTemplate, now).trim()}.{String(settings.recording.container ?? "mp4")}
              </span>
            </div>
          }
        />
      </SettingsCard>
      <SettingsCard title="Cleanup" footer="Only temporary/cache data is removed. Completed recordings are never deleted automatically.">
        <SelectRow
          label="Remove temporary files"
          description="Leftover capture and cache data older than this."
          value={String(storage.temp_cleanup ?? "never")}
          options={[
            { value: "never", label: "Never" },
            { value: "30d", label: "After 30 days" },
            { value: "90d", label: "After 90 days" },
            { value: "1y", label: "After 1 year" },
          ]}
          onValueChange={(value) => patch("storage", { temp_cleanup: value })}
        />
      </SettingsCard>
      <SettingsCard title="Disk">
        <div className="py-3 pr-4">
          {status.isPending ? (
            <div className="flex flex-col gap-2">
              <Skeleton className="h-4 w-1/2" />
              <Skeleton className="h-2" />
            </div>
          ) : !volume ? (
            <p className="text-[12.5px] text-muted-foreground">Storage information is unavailable.</p>
          ) : (
            <div className="flex items-start gap-3">
              <HardDrive className="mt-0.5 size-5 text-muted-foreground" aria-hidden />
              <div className="flex min-w-0 flex-1 flex-col gap-1.5 text-[12.5px]">
                <span>
                  {formatBytes(volume.available_bytes)} available of {formatBytes(volume.total_bytes)}
                </span>
                <span className="text-muted-foreground">Library uses {formatBytes(status.data?.library_bytes ?? 0)}</span>
                <div role="meter" aria-label="Disk used" aria-valuemin={0} aria-valuemax={100} aria-valuenow={used} className="h-1.5 overflow-hidden rounded-full bg-muted">
                  <div
                    className={cn("h-full", volume.level === "critical" ? "bg-danger" : volume.level === "low" ? "bg-warning" : "bg-primary")}
                    style={{ width: `${Math.min(100, Math.max(0, used))}%` }}
                  />
                </div>
                {volume.level !== "ok" && (
                  <p className={cn("flex items-center gap-1", volume.level === "critical" ? "text-danger" : "text-warning")}>
                    <AlertTriangle className="size-3.5" aria-hidden />
                    {volume.level === "critical"
                      ? "Disk space is critically low. Recording may stop — free up space or choose another folder."
                      : "Disk space is running low."}
                  </p>
                )}
              </div>
            </div>
          )}
        </div>
      </SettingsCard>
    </>
  );
}

const permissionPurposes: Record<PermissionKind, string> = {
  screen_recording: "Required to record your screen and take screenshots.",
  microphone: "Used only when you record with the microphone on.",
  camera: "Used only for camera recordings and the webcam overlay.",
  input_monitoring:
    "Used only to show the shortcuts you press in recordings (Keystroke display), and only while you record with it on. The labels are saved with that recording, on this computer, and deleted with it.",
};

const computerLanguage = "__mac__";

export function PrivacySettingsSection({ settings, patch }: SectionProps) {
  const permissions = usePermissions().data;
  const onDevice = settings.on_device as Record<string, unknown>;
  const captions = onDevice.captions === true;
  const languages = useQuery({ queryKey: ["caption-languages"], queryFn: api.getCaptionLanguages, staleTime: 60_000, enabled: captions, retry: false });
  const integrations = settings.integrations as Record<string, unknown>;
  const stored = typeof onDevice.caption_language === "string" ? onDevice.caption_language : null;
  return (
    <>
      <div className="flex items-start gap-3 rounded-xl border border-success/30 bg-success/8 p-4 text-[12.5px]">
        <ShieldCheck className="size-5 shrink-0 text-success" aria-hidden />
        <p>
          <b>Your recordings stay on this computer.</b> kovane capture has no account, no cloud and no analytics. Nothing is
          uploaded, ever — the optional on-device features below included.
        </p>
      </div>
      <SettingsCard
        title="On-device features"
        description="Optional speech and vision, off by default. They run on this computer only; nothing they hear or see leaves it."
      >
        <ToggleRow
          label="Captions"
          description="Speech recognition makes captions and subtitle files from a recording's sound — on this computer only."
          checked={captions}
          onCheckedChange={(value) => patch("on_device", { captions: value })}
          content={
            captions && languages.data && languages.data.default_id === null ? (
              <p className="flex items-center gap-1 text-[11.5px] text-warning">
                <AlertTriangle className="size-3.5" aria-hidden />
                No language's speech files are on this computer yet.
              </p>
            ) : undefined
          }
        />
        {captions && (
          <SelectRow
            label="Captions language"
            value={stored ?? computerLanguage}
            options={[
              { value: computerLanguage, label: "This computer's language" },
              ...languageOptions(languages.data),
            ]}
            onValueChange={(value) => patch("on_device", { caption_language: value === computerLanguage ? null : value })}
          />
        )}
        <ToggleRow
          label="Webcam background blur"
          description="Blurs what's behind you on a recording's separate camera track — on this computer only."
          checked={onDevice.background_blur === true}
          onCheckedChange={(value) => patch("on_device", { background_blur: value })}
        />
      </SettingsCard>
      <SettingsCard title="Links from other apps" description="Launchers and scripts can drive kovane capture with kovane-capture:// links.">
        <ToggleRow
          label="Allow links to start captures"
          description="Off: a link only opens the app. Any web page can open a link, so leave this off unless you use one."
          checked={integrations.allow_url_actions === true}
          onCheckedChange={(value) => patch("integrations", { allow_url_actions: value })}
        />
      </SettingsCard>
      <SettingsCard title="Permissions" footer="Changes made in Settings may require relaunching kovane capture.">
        {(["screen_recording", "microphone", "camera", "input_monitoring"] as const).map((kind) => (
          <SettingRow
            key={kind}
            label={permissionLabels[kind]}
            description={permissionPurposes[kind]}
            control={
              permissions ? (
                <div className="flex items-center gap-2">
                  <PermissionStatusBadge status={permissions[kind]} />
                  <PermissionButton kind={kind} status={permissions[kind]} />
                  <Button
                    size="xs"
                    variant="ghost"
                    aria-label={`Open Settings for ${permissionLabels[kind]}`}
                    onClick={() => api.openPrivacySettings(kind).catch((error) => showErrorToast(error))}
                  >
                    <ExternalLink aria-hidden /> Open Settings
                  </Button>
                </div>
              ) : (
                <Skeleton className="h-4 w-32" />
              )
            }
          />
        ))}
      </SettingsCard>
    </>
  );
}
