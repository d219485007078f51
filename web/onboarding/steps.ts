// The first-run steps and what each permission step says.

import type { PermissionKind, PermissionStatus } from "../data/types";

export type StepId = "screen" | "microphone" | "camera" | "quality" | "storage";

export const onboardingSteps: { id: StepId; label: string; optional: boolean }[] = [
  { id: "screen", label: "Screen Recording", optional: false },
  { id: "microphone", label: "Microphone", optional: true },
  { id: "camera", label: "Camera", optional: true },
  { id: "quality", label: "Recording Quality", optional: false },
  { id: "storage", label: "Storage", optional: false },
];

export const stepEyebrow = (index: number) =>
  `Step ${index + 1} of ${onboardingSteps.length}${onboardingSteps[index]?.optional ? " · Optional" : ""}`;

// The name of a step's progress button: earlier steps are done, later ones not yet reachable.
export function progressLabel(index: number, current: number): string {
  const base = `Step ${index + 1}: ${onboardingSteps[index]?.label ?? ""}`;
  return index < current ? `${base} (completed)` : base;
}

export function skipLabel(index: number): string | null {
  if (index >= onboardingSteps.length - 1) return null;
  return index === 0 ? "Set Up Later" : "Skip";
}

export type PermissionStepKind = Extract<PermissionKind, "screen_recording" | "microphone" | "camera">;

export interface Bullet {
  lead?: string;
  text: string;
}

export const permissionStepContent: Record<
  PermissionStepKind,
  { tone: "blue" | "orange" | "green"; title: string; description: string; bullets: Bullet[] }
> = {
  screen_recording: {
    tone: "blue",
    title: "Allow Screen Recording",
    description:
      "kovane capture needs Screen Recording access to capture your displays, windows, and screenshots. It's required to record.",
    bullets: [
      { lead: "Why:", text: " the desktop decides which apps may see what is on the screen." },
      {
        lead: "What:",
        text: " only the display, window, or area you choose — and only while you're recording or taking a screenshot.",
      },
      {
        lead: "How:",
        text: " nothing to click in an X11 session: it lets kovane capture read the screen, so the status below reads Allowed. A Wayland session can't be recorded.",
      },
    ],
  },
  microphone: {
    tone: "orange",
    title: "Microphone (Optional)",
    description:
      "Add your voice to recordings for tutorials, walkthroughs, and meetings. You can skip this and enable it later.",
    bullets: [
      { text: "Used only when the microphone is turned on for a recording." },
      { text: "Audio is saved in the recording file on this computer." },
    ],
  },
  camera: {
    tone: "green",
    title: "Camera (Optional)",
    description: "Grant camera access now so it's ready later. You can skip this step.",
    bullets: [{ text: "The camera is never turned on unless you choose to use it." }],
  },
};

export const stepKinds: Partial<Record<StepId, PermissionStepKind>> = {
  screen: "screen_recording",
  microphone: "microphone",
  camera: "camera",
};

export interface PermissionActions {
  showButtons: boolean;
  showAllow: boolean;
}

export function permissionActions(status: PermissionStatus | undefined): PermissionActions {
  return {
    showButtons: status !== "granted",
    showAllow: status !== "granted" && status !== "denied" && status !== "restricted",
  };
}

export function screenNote(requestSucceeded: boolean): string {
  const note = "The desktop may ask you to quit and reopen kovane capture after you turn on Screen Recording.";
  return requestSucceeded ? `${note} If the status doesn't change after allowing access, relaunch the app.` : note;
}

export const qualityResolutionOptions = [
  { value: "auto", label: "Auto" },
  { value: "720p", label: "720p" },
  { value: "1080p", label: "1080p" },
  { value: "1440p", label: "1440p" },
  { value: "2160p", label: "4K" },
];
export const qualityFpsOptions = [24, 30, 60].map((n) => ({ value: String(n), label: `${n} FPS` }));
export const qualityLevelOptions = [
  { value: "low", label: "Low" },
  { value: "medium", label: "Medium" },
  { value: "high", label: "High" },
  { value: "maximum", label: "Maximum" },
];
