// How each error code reads to the user: a title, a line of guidance and at most one action.

import { normalizeError, type AppError, type AppErrorCode } from "./app_error";
import { permissionGuidance } from "./permission_guidance";
import type { PermissionKind } from "./types";

export type ErrorAction =
  | { kind: "permission"; permission: PermissionKind }
  | { kind: "route"; label: string; path: string };

export interface ErrorEntry {
  title: string;
  guidance: string;
  action?: ErrorAction;
}

export interface PresentedError extends ErrorEntry {
  error: AppError;
}

const permission = (kind: PermissionKind): ErrorAction => ({ kind: "permission", permission: kind });

export const errorPresentation: Record<AppErrorCode, ErrorEntry> = {
  ScreenPermissionDenied: {
    title: "Screen Recording permission is off",
    guidance: permissionGuidance.screen_recording,
    action: permission("screen_recording"),
  },
  MicrophonePermissionDenied: {
    title: "Microphone access is off",
    guidance: permissionGuidance.microphone,
    action: permission("microphone"),
  },
  CameraPermissionDenied: {
    title: "Camera access is off",
    guidance: permissionGuidance.camera,
    action: permission("camera"),
  },
  SystemAudioUnavailable: {
    title: "System audio isn't available",
    guidance: "Capturing system audio needs a running sound server. Turn off System Audio to continue.",
  },
  DisplayUnavailable: {
    title: "That display is no longer available",
    guidance: "The display may have been disconnected. Pick another display and try again.",
  },
  WindowUnavailable: {
    title: "That window is no longer available",
    guidance: "The window was closed or hidden. Refresh the window list and choose again.",
  },
  CaptureInitializationFailed: {
    title: "Couldn't start screen capture",
    guidance:
      "Check Screen Recording permission, then try again. Restarting the app can help after granting access.",
  },
  EncoderInitializationFailed: {
    title: "Couldn't start the video encoder",
    guidance: "Try a different codec or a lower resolution in the recording options.",
  },
  AudioInitializationFailed: {
    title: "Couldn't start audio capture",
    guidance: "Check the selected microphone and permissions, or disable audio and try again.",
  },
  CameraInitializationFailed: {
    title: "Couldn't start the camera",
    guidance: "Make sure no other app is using the camera and try again.",
  },
  DiskSpaceLow: {
    title: "Your disk is almost full",
    guidance: "Free up space or choose another recordings folder in Settings › Storage.",
    action: { kind: "route", label: "Storage Settings", path: "/settings/storage" },
  },
  RecordingFailed: {
    title: "The recording failed",
    guidance: "Anything captured so far may be recoverable from the Home screen.",
  },
  ExportFailed: {
    title: "Export failed",
    guidance: "Your original recording is untouched. Try another preset.",
  },
  RecoveryFailed: {
    title: "Couldn't recover the recording",
    guidance: "The temporary data may be incomplete or damaged.",
  },
  AIUnavailable: {
    title: "On-device features aren't available",
    guidance: "This feature can't run on this computer right now.",
  },
  AINotConfigured: {
    title: "On-device features are off",
    guidance: "Turn them on in Settings › Privacy › On-device features.",
  },
  TranscriptionFailed: {
    title: "Couldn't make captions",
    guidance: "Try again. Your recording is not affected.",
  },
  ScreenshotFailed: {
    title: "Couldn't take the screenshot",
    guidance: "Check Screen Recording permission and try again.",
    action: permission("screen_recording"),
  },
  NotSupported: {
    title: "Not available",
    guidance: "This build of kovane capture or this computer doesn't offer this feature.",
  },
  NotFound: {
    title: "That item isn't there anymore",
    guidance: "It may have been deleted or moved in the file manager. Refresh the library to see what's left.",
  },
  InvalidRequest: {
    title: "kovane capture couldn't use those values",
    guidance: "Check the highlighted options and try again.",
  },
  InvalidState: {
    title: "Not possible right now",
    guidance: "Another capture or export is still running. Try again when it finishes.",
  },
  InvalidPath: {
    title: "That location can't be used",
    guidance: "Choose a folder you have write access to.",
  },
  Cancelled: { title: "Cancelled", guidance: "" },
  Database: {
    title: "Library database error",
    guidance: "Restart kovane capture. Your recording files on disk are not affected.",
  },
  Io: {
    title: "Couldn't read or write the file",
    guidance: "Check that the file still exists and there's enough free disk space, then try again.",
  },
  Internal: {
    title: "That didn't work",
    guidance:
      "Try again. If it keeps happening, restart kovane capture — recordings already on disk aren't affected.",
  },
};

export function presentError(value: unknown): PresentedError {
  const error = normalizeError(value);
  return { ...errorPresentation[error.code], error };
}

export function isCancelled(value: unknown): boolean {
  return normalizeError(value).code === "Cancelled";
}

// The line under a notice title: the host's sentence, or the code's guidance when it sent none.
export function errorDescription(presented: PresentedError): string {
  return presented.error.message !== "" ? presented.error.message : presented.guidance;
}
