// The settings screen: a column of sections and the chosen section's cards. Every change is written at
// once, shown before the host answers and put back when the host refuses it.

import {
  AudioLines,
  Bell,
  Camera,
  Cog,
  Film,
  FolderOpen,
  Info,
  Keyboard,
  LoaderCircle,
  MousePointer2,
  Palette,
  ShieldCheck,
  SlidersHorizontal,
  Type,
  Video,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useRef, type ComponentType } from "react";
import { Link, Navigate, useParams, useSearchParams } from "react-router";

import { ErrorPanel } from "../data/error_panel";
import { presentError } from "../data/error_presentation";
import { useAppStatus, useSettingsQuery } from "../data/queries";
import { useSettings } from "../data/settings";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { Skeleton } from "../ui/skeleton";
import {
  AudioSettingsSection,
  CameraSettingsSection,
  CursorSettingsSection,
  KeystrokeSettingsSection,
  RecordingSettingsSection,
  VideoSettingsSection,
} from "./capture_sections";
import {
  AboutSettingsSection,
  AdvancedSettingsSection,
  AppearanceSettingsSection,
  GeneralSettingsSection,
  NotificationSettingsSection,
} from "./general_sections";
import type { SectionProps } from "./settings_rows";
import { editorToReturnTo } from "./return_to_editor";
import { ShortcutSettingsSection } from "./shortcut_section";
import { PrivacySettingsSection, StorageSettingsSection } from "./storage_privacy_sections";

interface SectionEntry {
  id: string;
  label: string;
  subtitle: string;
  icon: LucideIcon;
  divider?: boolean;
  content: ComponentType<SectionProps>;
}

export const settingsSections: SectionEntry[] = [
  { id: "general", label: "General", subtitle: "Tray, countdown and app-wide preferences.", icon: Cog, content: GeneralSettingsSection },
  { id: "recording", label: "Recording", subtitle: "Default output, toolbar and screenshot options.", icon: Video, divider: true, content: RecordingSettingsSection },
  { id: "video", label: "Video", subtitle: "Codec, container and encoder settings.", icon: Film, content: VideoSettingsSection },
  { id: "audio", label: "Audio", subtitle: "System audio and microphone.", icon: AudioLines, content: AudioSettingsSection },
  { id: "camera", label: "Camera", subtitle: "Camera overlay and camera access.", icon: Camera, content: CameraSettingsSection },
  { id: "cursor", label: "Cursor", subtitle: "Pointer visibility and effects.", icon: MousePointer2, content: CursorSettingsSection },
  { id: "keystrokes", label: "Keystrokes", subtitle: "On-screen key display.", icon: Type, content: KeystrokeSettingsSection },
  { id: "shortcuts", label: "Shortcuts", subtitle: "Global keyboard shortcuts.", icon: Keyboard, divider: true, content: ShortcutSettingsSection },
  { id: "storage", label: "Storage", subtitle: "Save locations, file names and cleanup.", icon: FolderOpen, content: StorageSettingsSection },
  { id: "privacy", label: "Privacy", subtitle: "Privacy Center: permissions and what leaves this computer.", icon: ShieldCheck, content: PrivacySettingsSection },
  { id: "notifications", label: "Notifications", subtitle: "Choose what kovane capture tells you about.", icon: Bell, content: NotificationSettingsSection },
  { id: "appearance", label: "Appearance", subtitle: "Theme and motion.", icon: Palette, divider: true, content: AppearanceSettingsSection },
  { id: "advanced", label: "Advanced", subtitle: "Diagnostics for power users.", icon: SlidersHorizontal, content: AdvancedSettingsSection },
  { id: "about", label: "About", subtitle: "", icon: Info, content: AboutSettingsSection },
];

function SettingsSkeleton() {
  return (
    <div aria-busy="true" aria-label="Loading settings" className="flex flex-col gap-5">
      {[3, 2].map((rows, card) => (
        <div key={card} className="card-surface flex flex-col gap-3 p-4">
          {Array.from({ length: rows }, (_, index) => (
            <Skeleton key={index} className="h-4" />
          ))}
        </div>
      ))}
    </div>
  );
}

export default function SettingsScreen() {
  const { section = "general" } = useParams();
  const [searchParams] = useSearchParams();
  const returnTo = editorToReturnTo(searchParams.get("back"));
  const entry = settingsSections.find((candidate) => candidate.id === section);
  const { settings, isLoading, patch, update, isSaving, saveError } = useSettings();
  const query = useSettingsQuery();
  const status = useAppStatus().data;
  const pane = useRef<HTMLDivElement>(null);
  useEffect(() => pane.current?.scrollTo({ top: 0 }), [section]);
  if (!entry) return <Navigate to="/settings/general" replace />;

  const subtitle =
    entry.id === "about"
      ? status
        ? `Version ${status.version} on ${status.system.os_version} (${status.system.arch}).`
        : "Version and what this computer supports."
      : entry.subtitle;
  const Content = entry.content;
  return (
    <div className="flex h-full min-h-0">
      <nav aria-label="Settings sections" className="w-[212px] shrink-0 overflow-y-auto border-r px-2.5 py-4">
        <p className="px-2 pb-2 text-[10.5px] font-semibold tracking-wider text-muted-foreground uppercase">Settings</p>
        {settingsSections.map((candidate) => {
          const Icon = candidate.icon;
          const current = candidate.id === entry.id;
          return (
            <Link
              key={candidate.id}
              to={`/settings/${candidate.id}${returnTo ? `?back=${encodeURIComponent(returnTo)}` : ""}`}
              aria-current={current ? "page" : undefined}
              className={cn(
                "flex h-8 items-center gap-2 rounded-lg px-2 text-[13px] hover:bg-muted",
                candidate.divider && "mt-3",
                current && "bg-primary/12 font-medium text-primary",
              )}
            >
              <span className="flex size-[22px] items-center justify-center">
                <Icon className="size-[15px]" aria-hidden />
              </span>
              <span className="truncate">{candidate.label}</span>
            </Link>
          );
        })}
      </nav>
      <div ref={pane} className="min-w-0 flex-1 overflow-y-auto">
        <div className="mx-auto flex max-w-[700px] flex-col gap-5 px-6 py-6">
          <header>
            <div className="flex items-center gap-3">
              <h1 className="text-[20px] font-semibold">{entry.label}</h1>
              {returnTo && (
                <Button size="sm" variant="primary" className="ml-auto" asChild>
                  <Link to={`${returnTo}?restore=draft`}>Back to Editor</Link>
                </Button>
              )}
              {isSaving && (
                <span role="status" className="flex items-center gap-1 text-[12px] text-muted-foreground">
                  <LoaderCircle className="size-3.5 animate-spin" aria-hidden /> Saving…
                </span>
              )}
            </div>
            {subtitle && <p className="mt-0.5 text-[12.5px] text-muted-foreground">{subtitle}</p>}
            {saveError && !isSaving && (
              <p role="alert" className="mt-3 rounded-lg border border-danger/30 bg-danger-soft px-3 py-2 text-[12.5px]">
                <b>Couldn't save that change.</b> <span className="selectable">{presentError(saveError).error.message}</span>
              </p>
            )}
          </header>
          {isLoading ? (
            <SettingsSkeleton />
          ) : !settings ? (
            <ErrorPanel error={query.error} onRetry={() => void query.refetch()} />
          ) : (
            <div key={entry.id} className="animate-fade-in flex flex-col gap-5">
              <Content settings={settings} patch={patch} update={update} />
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
