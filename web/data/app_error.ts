// The one error value every failed command becomes on this side of the bridge.

// The host's codes, in the host's order.
export const knownErrorCodes = [
  "ScreenPermissionDenied",
  "MicrophonePermissionDenied",
  "CameraPermissionDenied",
  "SystemAudioUnavailable",
  "DisplayUnavailable",
  "WindowUnavailable",
  "CaptureInitializationFailed",
  "EncoderInitializationFailed",
  "AudioInitializationFailed",
  "CameraInitializationFailed",
  "DiskSpaceLow",
  "RecordingFailed",
  "ExportFailed",
  "RecoveryFailed",
  "AIUnavailable",
  "AINotConfigured",
  "TranscriptionFailed",
  "ScreenshotFailed",
  "NotSupported",
  "NotFound",
  "InvalidRequest",
  "InvalidState",
  "InvalidPath",
  "Cancelled",
  "Database",
  "Io",
  "Internal",
] as const;

export type AppErrorCode = (typeof knownErrorCodes)[number];

export interface AppError {
  code: AppErrorCode;
  message: string;
}

export const fallbackErrorMessage = "kovane capture couldn't finish that request.";

const codeSet: ReadonlySet<string> = new Set(knownErrorCodes);

export function isAppError(value: unknown): value is AppError {
  if (typeof value !== "object" || value === null) return false;
  const { code, message } = value as { code?: unknown; message?: unknown };
  return typeof code === "string" && codeSet.has(code) && typeof message === "string";
}

export function normalizeError(value: unknown): AppError {
  if (isAppError(value)) return value;
  if (typeof value === "string") return { code: "Internal", message: value };
  if (value instanceof Error) return { code: "Internal", message: value.message };
  return { code: "Internal", message: fallbackErrorMessage };
}
