// First-run setup: screen recording, the optional microphone and camera, default quality and the
// storage folders. Every step can be skipped; Finish records that setup is done.

import { useMutation, useQueryClient } from "@tanstack/react-query";
import {
  ArrowLeft,
  ArrowRight,
  Check,
  FolderOpen,
  Image,
  Info,
  Lock,
  Mic,
  Monitor,
  Settings as SettingsIcon,
  ShieldCheck,
  Video,
  Camera,
  type LucideIcon,
} from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useNavigate } from "react-router";

import { PermissionStatusBadge } from "../app/home/permission_controls";
import { permissionLabels } from "../app/home/labels";
import { api } from "../data/commands";
import { ErrorPanel } from "../data/error_panel";
import { showErrorToast } from "../data/notices";
import { usePermissions } from "../data/queries";
import { queryKeys } from "../data/query_keys";
import { useSettings } from "../data/settings";
import { AppLogo } from "../ui/app_logo";
import { IconBadge, type IconTone } from "../ui/badge";
import { Button } from "../ui/button";
import { cn } from "../ui/cn";
import { dragRegion } from "../ui/drag_region";
import { Select } from "../ui/select";
import { Skeleton } from "../ui/skeleton";
import {
  onboardingSteps,
  permissionActions,
  permissionStepContent,
  progressLabel,
  qualityFpsOptions,
  qualityLevelOptions,
  qualityResolutionOptions,
  screenNote,
  skipLabel,
  stepEyebrow,
  stepKinds,
  type PermissionStepKind,
} from "./steps";

export function NoteBox({ text, tone = "neutral" }: { text: ReactNode; tone?: "neutral" | "ai" }) {
  return (
    <div
      className={cn(
        "flex items-start gap-2 rounded-xl px-3 py-2.5 text-[12.5px]",
        tone === "ai" ? "bg-ai-soft text-foreground" : "bg-muted text-muted-foreground",
      )}
    >
      <Info className={cn("mt-0.5 size-3.5 shrink-0", tone === "ai" && "text-ai")} aria-hidden />
      <p>{text}</p>
    </div>
  );
}

function StepHeader({
  icon: Icon,
  tone,
  eyebrow,
  title,
  description,
}: {
  icon: LucideIcon;
  tone: IconTone;
  eyebrow: string;
  title: string;
  description: string;
}) {
  return (
    <div className="mb-5 flex items-start gap-4">
      <IconBadge tone={tone} size="xl">
        <Icon />
      </IconBadge>
      <div>
        <p className="text-[11px] font-medium tracking-wide text-muted-foreground uppercase">{eyebrow}</p>
        <h2 tabIndex={-1} data-step-title className="text-[20px] font-semibold tracking-[-0.01em] outline-none">
          {title}
        </h2>
        <p className="mt-1 max-w-[52ch] text-[13px] text-muted-foreground">{description}</p>
      </div>
    </div>
  );
}

function StepPlaceholder({ error, onRetry }: { error: unknown; onRetry: () => void }) {
  if (error) return <ErrorPanel error={error} onRetry={onRetry} />;
  return (
    <div className="flex flex-col gap-2" aria-hidden>
      {Array.from({ length: 3 }, (_, index) => (
        <Skeleton key={index} className="h-12" />
      ))}
    </div>
  );
}

const stepIcons: Record<PermissionStepKind, LucideIcon> = { screen_recording: Monitor, microphone: Mic, camera: Camera };
const bulletIcons = [ShieldCheck, Lock, Check];

function PermissionStep({ kind, eyebrow }: { kind: PermissionStepKind; eyebrow: string }) {
  const client = useQueryClient();
  const permissions = usePermissions();
  const [requested, setRequested] = useState(false);
  const content = permissionStepContent[kind];
  const label = permissionLabels[kind];
  const status = permissions.data?.[kind];
  const { showButtons, showAllow } = permissionActions(status);

  const request = useMutation({
    mutationFn: () => api.requestPermission(kind),
    onSuccess: () => setRequested(true),
    onError: (error) => showErrorToast(error),
    onSettled: () => {
      void client.invalidateQueries({ queryKey: queryKeys.permissions });
      void client.invalidateQueries({ queryKey: queryKeys.appStatus });
    },
  });

  return (
    <>
      <StepHeader icon={stepIcons[kind]} tone={content.tone} eyebrow={eyebrow} title={content.title} description={content.description} />
      <ul className="mb-4 flex flex-col gap-2 text-[13px]">
        {content.bullets.map((bullet, index) => {
          const Icon = bulletIcons[index] ?? Check;
          return (
            <li key={index} className="flex items-start gap-2">
              <Icon className="mt-0.5 size-3.5 shrink-0 text-muted-foreground" aria-hidden />
              <span>
                {bullet.lead && <span className="font-medium">{bullet.lead}</span>}
                {bullet.text}
              </span>
            </li>
          );
        })}
      </ul>
      <div aria-live="polite" className="card-surface mb-3 flex items-center gap-3 p-3">
        <div className="min-w-0 flex-1">
          <p className="text-[13px] font-medium">{label}</p>
          <p className="text-[12px] text-muted-foreground">
            {status === "granted" ? "You're all set." : "Current status updates when you return to the app."}
          </p>
        </div>
        {status ? <PermissionStatusBadge status={status} /> : <Skeleton className="h-5 w-20" />}
      </div>
      {permissions.isError && (
        <ErrorPanel compact className="mb-3" error={permissions.error} onRetry={() => void permissions.refetch()} />
      )}
      {showButtons && (
        <div className="mb-3 flex flex-wrap items-center gap-2">
          {showAllow && (
            <Button variant="primary" loading={request.isPending} onClick={() => request.mutate()}>
              Allow {label}…
            </Button>
          )}
          <Button
            onClick={() => void api.openPrivacySettings(kind).catch((error: unknown) => showErrorToast(error))}
          >
            <SettingsIcon aria-hidden />
            Open Settings
          </Button>
          <Button variant="ghost" loading={permissions.isFetching} onClick={() => void permissions.refetch()}>
            Check Again
          </Button>
        </div>
      )}
      {kind === "screen_recording" && status !== "granted" && <NoteBox text={screenNote(requested)} />}
      {kind === "camera" && (
        <p className="flex items-center gap-1.5 text-[12px] text-muted-foreground">
          <Video className="size-3.5" aria-hidden />
          Adds your webcam to recordings — turn it on from the capture dock.
        </p>
      )}
    </>
  );
}

function SetupOptionRow({ label, hint, control }: { label: string; hint: string; control: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-4 px-4 py-3">
      <div>
        <p className="text-[13px] font-medium">{label}</p>
        <p className="text-[12px] text-muted-foreground">{hint}</p>
      </div>
      {control}
    </div>
  );
}

function QualityStep({ eyebrow }: { eyebrow: string }) {
  const client = useQueryClient();
  const { settings, error, patch } = useSettings();
  const recording = settings?.recording;
  return (
    <>
      <StepHeader
        icon={Video}
        tone="blue"
        eyebrow={eyebrow}
        title="Recording Quality"
        description="Choose defaults for new recordings. You can change them for any recording or later in Settings."
      />
      {!recording ? (
        <StepPlaceholder error={error} onRetry={() => void client.invalidateQueries({ queryKey: queryKeys.settings })} />
      ) : (
        <div className="card-surface divide-y">
          <SetupOptionRow
            label="Resolution"
            hint="Auto matches the captured source."
            control={
              <Select
                aria-label="Resolution"
                value={recording.resolution}
                options={qualityResolutionOptions}
                onValueChange={(resolution) => patch("recording", { resolution })}
              />
            }
          />
          <SetupOptionRow
            label="Frame Rate"
            hint="60 FPS is smoother for motion, larger on disk."
            control={
              <Select
                aria-label="Frame rate"
                value={recording.fps === undefined ? undefined : String(recording.fps)}
                options={qualityFpsOptions}
                onValueChange={(fps) => patch("recording", { fps: Number(fps) })}
              />
            }
          />
          <SetupOptionRow
            label="Quality"
            hint="Higher quality uses more disk space."
            control={
              <Select
                aria-label="Quality"
                value={recording.quality}
                options={qualityLevelOptions}
                onValueChange={(quality) => patch("recording", { quality })}
              />
            }
          />
        </div>
      )}
    </>
  );
}

function SetupFolderRow({
  icon: Icon,
  tone,
  label,
  path,
  kind,
  onChosen,
}: {
  icon: LucideIcon;
  tone: IconTone;
  label: string;
  path: string | undefined;
  kind: "recordings" | "screenshots";
  onChosen: (path: string) => void;
}) {
  const [choosing, setChoosing] = useState(false);
  const choose = async () => {
    setChoosing(true);
    try {
      const chosen = await api.chooseDirectory(kind);
      if (chosen) onChosen(chosen);
    } catch (error) {
      showErrorToast(error, "Couldn't choose a folder");
    } finally {
      setChoosing(false);
    }
  };
  return (
    <div className="flex items-center gap-3 px-4 py-3">
      <IconBadge tone={tone} size="md">
        <Icon />
      </IconBadge>
      <div className="min-w-0 flex-1">
        <p className="text-[13px] font-medium">{label}</p>
        <p title={path} className="selectable truncate font-mono text-[11.5px] text-muted-foreground">
          {path}
        </p>
      </div>
      <Button size="sm" loading={choosing} aria-label={`Choose ${label} folder`} onClick={() => void choose()}>
        <FolderOpen aria-hidden />
        Choose…
      </Button>
    </div>
  );
}

function StorageStep({ eyebrow }: { eyebrow: string }) {
  const client = useQueryClient();
  const { settings, error, patch } = useSettings();
  const storage = settings?.storage;
  return (
    <>
      <StepHeader
        icon={FolderOpen}
        tone="violet"
        eyebrow={eyebrow}
        title="Storage Location"
        description="Recordings and screenshots are saved as regular files on this computer. Pick where they go."
      />
      {!storage ? (
        <StepPlaceholder error={error} onRetry={() => void client.invalidateQueries({ queryKey: queryKeys.settings })} />
      ) : (
        <div className="card-surface mb-3 divide-y">
          <SetupFolderRow
            icon={Video}
            tone="blue"
            label="Recordings"
            kind="recordings"
            path={storage.recordings_dir}
            onChosen={(recordings_dir) => {
              patch("storage", { recordings_dir });
              void client.invalidateQueries({ queryKey: queryKeys.storage });
            }}
          />
          <SetupFolderRow
            icon={Image}
            tone="violet"
            label="Screenshots"
            kind="screenshots"
            path={storage.screenshots_dir}
            onChosen={(screenshots_dir) => patch("storage", { screenshots_dir })}
          />
        </div>
      )}
      <NoteBox text="Files stay on this computer. Nothing is uploaded unless you explicitly choose to." />
    </>
  );
}

export default function OnboardingScreen() {
  const client = useQueryClient();
  const navigate = useNavigate();
  const [index, setIndex] = useState(0);
  // Whether the step has changed since the screen appeared: only a change slides the step in and
  // moves the focus, so the first screen of a first run is drawn at once, as it stays.
  const [moved, setMoved] = useState(false);
  const sectionRef = useRef<HTMLElement>(null);
  const last = onboardingSteps.length - 1;
  const step = onboardingSteps[index];
  const goTo = (next: number) => {
    setMoved(true);
    setIndex(next);
  };

  useEffect(() => {
    if (moved) sectionRef.current?.querySelector<HTMLElement>("[data-step-title]")?.focus();
  }, [index, moved]);

  const finish = useMutation({
    mutationFn: api.completeOnboarding,
    onSuccess: async () => {
      await client.invalidateQueries({ queryKey: queryKeys.appStatus });
      void navigate("/", { replace: true });
    },
    onError: (error) => showErrorToast(error, "Couldn't finish setup"),
  });

  const eyebrow = stepEyebrow(index);
  const kind = stepKinds[step.id];
  const skip = skipLabel(index);

  return (
    <div className="relative flex h-full flex-col">
      <div className="drag-region absolute inset-x-0 top-0 h-[52px]" {...dragRegion} />
      <div className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto flex w-full max-w-[680px] flex-col px-6 pt-[72px] pb-28">
          <AppLogo size={52} />
          <h1 className="mt-4 text-[26px] font-semibold tracking-[-0.02em]">Welcome to kovane capture</h1>
          <p className="mt-1 flex items-center gap-1.5 text-[13.5px] text-muted-foreground">
            Record anything. Keep everything private.
            <Lock className="size-3.5" aria-hidden />
          </p>

          <nav aria-label="Setup progress" className="mt-6 mb-4 flex items-center gap-1.5">
            {onboardingSteps.map((candidate, position) => (
              <button
                key={candidate.id}
                type="button"
                aria-label={progressLabel(position, index)}
                aria-current={position === index ? "step" : undefined}
                disabled={position > index}
                onClick={() => position < index && goTo(position)}
                className={cn(
                  "h-1.5 rounded-full transition-[width,background-color] duration-200",
                  position === index ? "w-6 bg-primary" : "w-1.5",
                  position < index && "bg-primary/55",
                  position > index && "bg-border-strong",
                )}
              />
            ))}
          </nav>

          <section
            key={step.id}
            ref={sectionRef}
            aria-label={step.label}
            className={cn("card-surface p-6", moved && "animate-step-in")}
          >
            {kind ? (
              <PermissionStep kind={kind} eyebrow={eyebrow} />
            ) : step.id === "quality" ? (
              <QualityStep eyebrow={eyebrow} />
            ) : (
              <StorageStep eyebrow={eyebrow} />
            )}
          </section>
        </div>
      </div>
      <footer className="absolute inset-x-0 bottom-0 border-t bg-card/80 backdrop-blur-xl">
        <div className="mx-auto flex w-full max-w-[680px] items-center gap-2 px-6 py-3">
          <Button variant="ghost" disabled={index === 0 || finish.isPending} onClick={() => goTo(index - 1)}>
            <ArrowLeft aria-hidden />
            Back
          </Button>
          <span className="flex-1" />
          {skip && (
            <Button variant="ghost" className="text-muted-foreground" onClick={() => goTo(index + 1)}>
              {skip}
            </Button>
          )}
          <Button
            variant="primary"
            size="lg"
            loading={finish.isPending}
            onClick={() => (index === last ? finish.mutate() : goTo(index + 1))}
          >
            {index === last ? "Finish" : "Continue"}
            {index !== last && <ArrowRight aria-hidden />}
          </Button>
        </div>
      </footer>
    </div>
  );
}
