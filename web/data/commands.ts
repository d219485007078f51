// The single doorway to the host's commands: one operation per command, its argument keys fixed here.

import { normalizeError } from "./app_error";
import { bridge } from "./bridge";
import type {
  AppStatus,
  AreaSelection,
  AudioLevels,
  BackgroundBlur,
  Camera,
  CaptionLanguages,
  CaptureSource,
  CaptureWindow,
  ChosenMedia,
  Display,
  DraftTarget,
  ExportJob,
  ExportRequest,
  JsonObject,
  KeystrokeLabel,
  LaunchAtLoginStatus,
  Microphone,
  PermissionKind,
  PermissionStatus,
  Permissions,
  PresetStore,
  PreviewFrames,
  Project,
  ProjectDocument,
  ProjectExportRequest,
  ProjectSummary,
  RecorderSnapshot,
  RecordingConfig,
  Recording,
  RecordingQuery,
  RecoverableSession,
  Rect,
  ScreenDeviceList,
  Screenshot,
  ScreenshotData,
  ScreenshotOutcome,
  ScreenshotRequest,
  SearchHit,
  Settings,
  SilenceOptions,
  StorageEstimate,
  StorageStatus,
  StyleContent,
  Thumbnail,
  TimeRange,
  Transcript,
  TranscriptInput,
  UpdateInfo,
  ZoomSegment,
} from "./types";

// Invokes one host command; every rejection comes out as an AppError. No retry, no time-out.
export async function invokeCommand<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await bridge().invoke(cmd, args)) as T;
  } catch (error) {
    throw normalizeError(error);
  }
}

// Builds the argument object, leaving out what the caller left undefined.
function call<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const sent: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(args)) {
    if (value !== undefined) sent[key] = value;
  }
  return invokeCommand<T>(cmd, sent);
}

type Id = string;

export const api = {
  // Desktop integration
  getAppStatus: () => call<AppStatus>("get_app_status"),
  completeOnboarding: () => call<void>("complete_onboarding"),
  getPermissions: () => call<Permissions>("get_permissions"),
  requestPermission: (kind: PermissionKind) => call<PermissionStatus>("request_permission", { kind }),
  openPrivacySettings: (kind: PermissionKind) => call<void>("open_privacy_settings", { kind }),
  getLaunchAtLogin: () => call<LaunchAtLoginStatus>("get_launch_at_login"),
  setLaunchAtLogin: (enabled: boolean) => call<LaunchAtLoginStatus>("set_launch_at_login", { enabled }),
  getStorageStatus: () => call<StorageStatus>("get_storage_status"),

  // Capture sources
  listDisplays: () => call<Display[]>("list_displays"),
  getActiveDisplay: () => call<Display>("get_active_display"),
  listWindows: () => call<CaptureWindow[]>("list_windows"),
  getDisplayThumbnail: (display_id: number, max_width: number) =>
    call<Thumbnail>("get_display_thumbnail", { display_id, max_width }),
  getWindowThumbnail: (window_id: number, max_width: number) =>
    call<Thumbnail>("get_window_thumbnail", { window_id, max_width }),
  getAppIcon: (bundle_id: string) => call<string>("get_app_icon", { bundle_id }),
  listCameras: () => call<Camera[]>("list_cameras"),
  listScreenDevices: () => call<ScreenDeviceList>("list_screen_devices"),
  listMicrophones: () => call<Microphone[]>("list_microphones"),
  startMicrophoneMonitor: (microphone_id: string | null, voice_processing: boolean) =>
    call<void>("start_microphone_monitor", { microphone_id, voice_processing }),
  stopMicrophoneMonitor: () => call<void>("stop_microphone_monitor"),
  getCameraPreviewFrame: (camera_id: string | null, mirror: boolean) =>
    call<Thumbnail>("get_camera_preview_frame", { camera_id, mirror }),
  stopCameraPreview: () => call<void>("stop_camera_preview"),
  selectArea: (aspect_ratio: string, purpose: "record" | "screenshot" = "record") =>
    call<AreaSelection>("select_area", { aspect_ratio, purpose }),

  // Recorder
  getRecorderState: () => call<RecorderSnapshot>("get_recorder_state"),
  estimateStorage: (config: RecordingConfig) => call<StorageEstimate>("estimate_storage", { config }),
  prepareRecording: (config: RecordingConfig) => call<void>("prepare_recording", { config }),
  startRecording: (config: RecordingConfig) => call<RecorderSnapshot>("start_recording", { config }),
  pauseRecording: () => call<RecorderSnapshot>("pause_recording"),
  resumeRecording: () => call<RecorderSnapshot>("resume_recording"),
  stopRecording: () => call<RecorderSnapshot>("stop_recording"),
  acknowledgeRecorder: () => call<RecorderSnapshot>("acknowledge_recorder"),
  toggleCameraOverlay: () => call<RecorderSnapshot>("toggle_camera_overlay"),
  toggleMicrophoneMute: () => call<RecorderSnapshot>("toggle_microphone_mute"),
  takeScreenshot: (request: ScreenshotRequest) => call<ScreenshotOutcome>("take_screenshot", { request }),
  startScrollCapture: (source: CaptureSource) => call<void>("start_scroll_capture", { source }),
  finishScrollCapture: () => call<ScreenshotOutcome>("finish_scroll_capture"),
  cancelScrollCapture: () => call<void>("cancel_scroll_capture"),
  listRecoverableSessions: () => call<RecoverableSession[]>("list_recoverable_sessions"),
  recoverSession: (session_id: string) => call<Recording>("recover_session", { session_id }),
  discardSession: (session_id: string) => call<void>("discard_session", { session_id }),

  // Library
  listRecordings: (query: RecordingQuery) => call<Recording[]>("list_recordings", { query }),
  getRecording: (id: Id) => call<Recording>("get_recording", { id }),
  renameRecording: (id: Id, title: string) => call<Recording>("rename_recording", { id, title }),
  setRecordingFavorite: (id: Id, favorite: boolean) =>
    call<Recording>("set_recording_favorite", { id, favorite }),
  deleteRecording: (id: Id) => call<void>("delete_recording", { id }),
  getRecordingScript: (id: Id) => call<string | null>("get_recording_script", { id }),
  revealRecording: (id: Id) => call<void>("reveal_recording", { id }),
  copyRecording: (id: Id) => call<void>("copy_recording", { id }),
  saveRecordingAs: (id: Id) => call<string | null>("save_recording_as", { id }),
  getKeystrokeLabels: (id: Id) => call<{ labels: KeystrokeLabel[] }>("get_keystroke_labels", { id }),
  setKeystrokes: (id: Id, shown: boolean, hidden: number[]) =>
    call<Recording>("set_keystrokes", { id, shown, hidden }),
  useOriginalRecording: (id: Id) => call<void>("use_original_recording", { id }),
  addZooms: (id: Id) => call<string>("add_zooms", { id }),
  saveOriginalAs: (id: Id) => call<string | null>("save_original_as", { id }),
  pinScreenshot: (id: Id) => call<void>("pin_screenshot", { id }),
  copyScreenshotText: (id: Id) => call<string>("copy_screenshot_text", { id }),
  unpinAll: () => call<void>("unpin_all"),
  checkForUpdate: () => call<UpdateInfo>("check_for_update"),
  installUpdate: () => call<boolean>("install_update"),
  saveScreenshotAs: (id: Id) => call<string | null>("save_screenshot_as", { id }),
  shareRecording: (id: Id, anchor: Rect | null) => call<void>("share_recording", { id, anchor }),
  shareScreenshot: (id: Id, anchor: Rect | null) => call<void>("share_screenshot", { id, anchor }),
  listScreenshots: (search: string | null) => call<Screenshot[]>("list_screenshots", { search }),
  deleteScreenshot: (id: Id) => call<void>("delete_screenshot", { id }),
  revealScreenshot: (id: Id) => call<void>("reveal_screenshot", { id }),
  copyScreenshot: (id: Id) => call<void>("copy_screenshot", { id }),
  openScreenshot: (id: Id) => call<void>("open_screenshot", { id }),
  getScreenshotData: (id: Id) => call<ScreenshotData>("get_screenshot_data", { id }),
  saveAnnotatedScreenshot: (id: Id, png_base64: string, mode: "replace" | "copy" | "revert", document_json?: string) =>
    call<Screenshot>("save_annotated_screenshot", { id, png_base64, mode, document_json }),
  copyImageData: (png_base64: string) => call<void>("copy_image_data", { png_base64 }),
  search: (query: string) => call<SearchHit[]>("search", { query }),
  // The video editor's unsaved edits, kept with their recording: a recording's own, or a project take's.
  getEditDraft: (target: DraftTarget) => call<unknown>("get_edit_draft", { ...target }),
  saveEditDraft: (target: DraftTarget, draft: JsonObject | null) => call<void>("save_edit_draft", { ...target, draft }),
  // Small pictures of a recording for the editor's dragged playhead; made once, then kept.
  getPreviewFrames: (recording_id: Id, source: "recording" | "screen") =>
    call<PreviewFrames>("get_preview_frames", { recording_id, source }),

  // Export jobs
  startExport: (request: ExportRequest) => call<ExportJob>("start_export", { request }),
  cancelExport: (job_id: string) => call<void>("cancel_export", { job_id }),
  revealExportOutput: (job_id: string) => call<void>("reveal_export_output", { job_id }),
  listExportJobs: () => call<ExportJob[]>("list_export_jobs"),
  exportFrame: (request: ExportRequest, at_seconds: number) =>
    call<string>("export_frame", { request, at_seconds }),

  // Settings
  getSettings: () => call<Settings>("get_settings"),
  updateSettings: (settings: Settings) => call<Settings>("update_settings", { settings }),
  chooseDirectory: (kind: "recordings" | "screenshots") => call<string | null>("choose_directory", { kind }),
  resetSettings: () => call<Settings>("reset_settings"),
  setGlobalShortcutsSuspended: (suspended: boolean) =>
    call<void>("set_global_shortcuts_suspended", { suspended }),

  // Media analysis
  suggestZooms: (recording_id: string) =>
    call<{ has_track: boolean; zooms: ZoomSegment[] }>("suggest_zooms", { recording_id }),
  detectSilence: (recording_id: string, options: SilenceOptions) =>
    call<TimeRange[]>("detect_silence", { recording_id, options }),
  chooseMedia: (kind: "audio" | "image") => call<ChosenMedia | null>("choose_media", { kind }),
  // A data URL of the background image as the export reads it: the web view decodes neither HEIC nor TIFF.
  previewBackgroundImage: (path: string, maxSide?: number) =>
    call<string>("preview_background_image", maxSide === undefined ? { path } : { path, max_side: maxSide }),
  getAudioLevels: (recording_id: string) => call<AudioLevels>("get_audio_levels", { recording_id }),

  // Projects
  listProjects: () => call<ProjectSummary[]>("list_projects"),
  getProject: (id: Id) => call<Project>("get_project", { id }),
  saveProject: (id: Id | null, title: string, document: ProjectDocument) =>
    call<Project>("save_project", { id, title, document }),
  deleteProject: (id: Id) => call<void>("delete_project", { id }),
  projectsUsingRecording: (recording_id: string) =>
    call<{ id: string; title: string }[]>("projects_using_recording", { recording_id }),
  startProjectExport: (request: ProjectExportRequest) => call<ExportJob>("start_project_export", { request }),
  exportProjectFrame: (request: ProjectExportRequest, at_seconds: number) =>
    call<string>("export_project_frame", { request, at_seconds }),

  // Style presets
  listStylePresets: () => call<PresetStore>("list_style_presets"),
  saveStylePreset: (id: Id | null, content: StyleContent) =>
    call<{ presets: PresetStore; id: string }>("save_style_preset", { id, content }),
  deleteStylePreset: (id: Id) => call<PresetStore>("delete_style_preset", { id }),
  setDefaultStylePreset: (id: Id | null) => call<PresetStore>("set_default_style_preset", { id }),
  exportStylePreset: (id: Id) => call<string | null>("export_style_preset", { id }),
  importStylePreset: () => call<{ presets: PresetStore; id: string } | null>("import_style_preset"),

  // Captions and camera blur
  getCaptionLanguages: () => call<CaptionLanguages>("get_caption_languages"),
  transcribeRecording: (recording_id: string, language: string) =>
    call<Transcript>("transcribe_recording", { recording_id, language }),
  cancelTranscription: (recording_id: string) => call<void>("cancel_transcription", { recording_id }),
  getTranscript: (recording_id: string) => call<Transcript | null>("get_transcript", { recording_id }),
  saveTranscript: (recording_id: string, transcript: TranscriptInput) =>
    call<Transcript>("save_transcript", { recording_id, transcript }),
  deleteTranscript: (recording_id: string) => call<void>("delete_transcript", { recording_id }),
  previewCameraBlur: (recording_id: string, at_seconds: number, blur: BackgroundBlur) =>
    call<string>("preview_camera_blur", { recording_id, at_seconds, blur }),
};

export type Api = typeof api;
