// The host's records as the page receives and sends them. The page adds no fields of its own;
// records owned by screens that read only a few fields keep the rest open.

export type JsonObject = { [key: string]: unknown };

// The editor's preview pictures: picture i shows interval_seconds × i, on the sheet whose range holds
// it, in the tile at (i − first) counted left to right in rows of `columns`.
export interface PreviewFrames {
  interval_seconds: number;
  count: number;
  tile_width: number;
  tile_height: number;
  columns: number;
  sheets: { path: string; first: number; count: number }[];
}

// Whose unsaved edit: a recording's own, or (with both ids) a take of a project.
export interface DraftTarget {
  recording_id: string;
  project_id: string | null;
  clip_id: string | null;
}

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

// Desktop integration

export type PermissionKind = "screen_recording" | "microphone" | "camera" | "input_monitoring";
export type PermissionStatus = "granted" | "denied" | "not_determined" | "restricted";
export type Permissions = Record<PermissionKind, PermissionStatus>;

export interface SystemInfo {
  os_version: string;
  arch: string;
  supports_screen_capture_kit: boolean;
  supports_system_audio: boolean;
  supports_microphone_capture: boolean;
  supports_screenshot_manager: boolean;
  supports_hevc: boolean;
  supports_prores: boolean;
}

export type StorageLevel = "ok" | "low" | "critical";

export interface StorageStatus {
  recordings: { path: string; total_bytes: number; available_bytes: number; level: StorageLevel };
  library_bytes: number;
}

export interface AppStatus {
  version: string;
  system: SystemInfo;
  permissions: Permissions;
  storage: StorageStatus;
  onboarding_completed: boolean;
  recoverable_sessions: RecoverableSession[];
  recorder: RecorderSnapshot;
}

export interface LaunchAtLoginStatus {
  enabled: boolean;
  requires_approval: boolean;
}

export interface UpdateInfo {
  available: boolean;
  version: string;
  notes: string;
  current_version: string;
}

// Recorder and capture sources

export type RecorderState =
  | "idle"
  | "preparing"
  | "recording"
  | "paused"
  | "stopping"
  | "finalizing"
  | "processing"
  | "completed"
  | "failed"
  | "recovering";

export type CaptureSource =
  | { type: "display"; display_id: number }
  | { type: "window"; window_id: number }
  | { type: "area"; display_id: number; rect: Rect }
  | { type: "camera"; camera_id: string | null }
  | { type: "device"; device_id: string };

export interface RecorderMetrics {
  elapsed_seconds: number;
  frames_written: number;
  frames_dropped: number;
  fps: number;
  bytes_written: number;
  bitrate: number;
  microphone_level_db: number | null;
  system_audio_level_db: number | null;
  available_bytes: number;
  storage_level: StorageLevel;
}

export interface RecorderSnapshot {
  state: RecorderState;
  source: CaptureSource | null;
  elapsed_seconds: number;
  output_width: number | null;
  output_height: number | null;
  microphone_enabled: boolean;
  system_audio_enabled: boolean;
  camera_enabled: boolean;
  camera_visible: boolean;
  metrics: RecorderMetrics | null;
  error: { code: string; message: string } | null;
  completed_recording_id: string | null;
  [key: string]: unknown;
}

export interface RecoverableSession {
  session_id: string;
  temp_path: string;
  file_size: number;
  started_at: string;
  last_state: string;
  source_label: string;
}

export interface Display {
  id: number;
  name: string;
  width: number;
  height: number;
  pixel_width: number;
  pixel_height: number;
  scale_factor: number;
  refresh_rate: number;
  is_main: boolean;
  frame: Rect;
}

export interface CaptureWindow {
  id: number;
  title: string;
  app_name: string;
  bundle_id: string;
  pid: number;
  frame: Rect;
  display_id: number;
  scale_factor: number;
  is_on_screen: boolean;
}

export interface Camera {
  id: string;
  name: string;
  model: string;
  kind: "built_in" | "external" | "continuity";
  is_default: boolean;
}

export interface Microphone {
  id: string;
  name: string;
  transport: string;
  is_default: boolean;
}

export interface ScreenDeviceList {
  devices: { id: string; name: string; kind: "phone" | "tablet"; width: number; height: number }[];
  status: "ready" | "needs_trust" | "not_found" | "searching" | "unavailable";
  guidance: string;
}

export interface Thumbnail {
  data_url: string;
  width: number;
  height: number;
}

export interface AreaSelection {
  display_id: number;
  rect: Rect;
  action?: unknown;
}

export interface StorageEstimate {
  bytes_per_minute: number;
  available_bytes: number;
  estimated_minutes_available: number;
  level: StorageLevel;
  output_width: number;
  output_height: number;
  bitrate: number;
  camera_track_bytes_per_minute: number;
}

export interface RecordingConfig {
  source: CaptureSource;
  resolution: string;
  fps: number;
  quality: string;
  codec: string;
  container: string;
  bitrate_kbps: number | null;
  keyframe_interval_seconds: number;
  system_audio: boolean;
  microphone: boolean;
  microphone_id: string | null;
  microphone_noise_reduction: boolean;
  show_cursor: boolean;
  title: string | null;
  effects: JsonObject | null;
  camera: JsonObject | null;
}

export interface ScreenshotRequest {
  source: CaptureSource;
  format: null;
  show_cursor: null;
}

// Library

export interface Recording {
  id: string;
  file_path: string;
  title: string;
  duration_seconds: number;
  width: number;
  height: number;
  fps: number;
  codec: string;
  bitrate: number;
  file_size: number;
  audio_enabled: boolean;
  microphone_enabled: boolean;
  camera_enabled: boolean;
  thumbnail_path: string | null;
  cursor_track_path: string | null;
  cursor_drawn: boolean;
  raw_file_path: string | null;
  zoomed: boolean;
  edit_file_path: string | null;
  camera_track: JsonObject | null;
  camera_track_size?: number;
  device_kind: string | null;
  keystroke_track: { path: string; shown: boolean; hidden: number[]; baked: number[] | null } | null;
  favorite: boolean;
  status: string;
  file_exists: boolean;
  created_at: string;
  updated_at: string;
}

export type RecordingSection = "all" | "today" | "week" | "favorites";

export interface RecordingQuery {
  section: RecordingSection;
  search: string | null;
}

export interface Screenshot {
  id: string;
  file_path: string;
  title: string;
  width: number;
  height: number;
  file_size: number;
  format: "png" | "jpeg" | "heic";
  thumbnail_path: string | null;
  file_exists: boolean;
  created_at: string;
}

export type ScreenshotOutcome = { kind: "copied" } | ({ kind: "saved" } & Screenshot);

export interface ScreenshotData {
  data_url: string;
  width: number;
  height: number;
  document_json: string | null;
  // Whether the file was replaced by an in-place save and its first picture is kept to go back to.
  has_original?: boolean;
}

export interface SearchHit {
  kind: "recording" | "screenshot";
  recording_id: string | null;
  screenshot_id: string | null;
  title: string;
  snippet: string | null;
  start_seconds: number | null;
}

export interface KeystrokeLabel {
  id: number;
  start: number;
  end: number;
  text: string;
  steps: { t: number; text: string }[];
}

// Settings and presets

type Section = JsonObject;

export interface Settings {
  general: Section & { countdown_seconds?: number };
  appearance: Section & { theme?: "light" | "dark" | "system"; motion?: "system" | "reduce" | "full" };
  recording: Section & {
    resolution?: string;
    fps?: number;
    quality?: string;
    codec?: string;
    container?: string;
    bitrate_kbps?: number | null;
    keyframe_interval_seconds?: number;
    system_audio?: boolean;
    microphone?: boolean;
    microphone_id?: string | null;
    microphone_noise_reduction?: boolean;
    show_cursor?: boolean;
  };
  camera: Section & {
    enabled?: boolean;
    camera_id?: string | null;
    mirror?: boolean;
    position?: string;
    shape?: string;
    size?: string;
  };
  screenshots: Section & { open_editor_after_capture?: boolean };
  storage: Section & { recordings_dir?: string; screenshots_dir?: string };
  shortcuts: Section & {
    enabled?: boolean;
    start_stop?: string;
    record_area?: string;
    screenshot?: string;
    toggle_drawing?: string;
  };
  effects: Section;
  notifications: Section;
  advanced: Section & { show_metrics?: boolean };
  teleprompter: Section & {
    enabled?: boolean;
    script?: string;
    mode?: "auto" | "manual";
    words_per_minute?: number;
    font_size?: number;
    mirror?: boolean;
  };
  on_device: Section;
  integrations: Section;
}

export type SettingsSection = keyof Settings;

export interface StylePreset extends JsonObject {
  id: string;
  name: string;
  invalid: boolean;
}

export interface PresetStore {
  presets: StylePreset[];
  default_id: string | null;
}

export type StyleContent = JsonObject;

// Export jobs and projects

export interface ExportJob extends JsonObject {
  id: string;
  recording_id: string;
  state: string;
  preset: string;
  progress: number;
  output_path: string | null;
  error: { code: string; message: string } | null;
}

export type ExportRequest = JsonObject;
export type ProjectExportRequest = JsonObject;
export type ProjectDocument = JsonObject;

export interface ProjectSummary extends JsonObject {
  id: string;
  title: string;
  clip_count: number;
  created_at: string;
  updated_at: string;
  thumbnail_path: string | null;
  missing: boolean;
}

export interface Project extends JsonObject {
  id: string;
  title: string;
  document: ProjectDocument;
  created_at: string;
  updated_at: string;
  missing_recordings: string[];
  missing_images: string[];
}

// Media analysis

export interface ZoomSegment {
  start: number;
  end: number;
  rect: Rect;
  easing: string;
}

export interface TimeRange {
  start: number;
  end: number;
}

export interface SilenceOptions {
  threshold_db: number;
  min_silence_seconds: number;
  padding_seconds: number;
}

export interface ChosenMedia {
  path: string;
  name: string;
  duration_seconds?: number;
  width?: number;
  height?: number;
}

export interface CaptionLanguages {
  languages: { id: string; name: string; status: "installed" | "not_installed" | "unsupported" }[];
  default_id: string | null;
}

export interface TranscriptSegment {
  start: number;
  end: number;
  text: string;
}

export interface Transcript {
  recording_id: string;
  language: string;
  engine: string;
  style: JsonObject;
  burn_in: boolean;
  segments: TranscriptSegment[];
  updated_at: string;
}

export interface TranscriptInput {
  language: string;
  style: JsonObject;
  burn_in: boolean;
  segments: TranscriptSegment[];
}

export interface AudioLevels {
  window_seconds: number;
  levels_db: number[];
}

export interface BackgroundBlur {
  strength: number;
  quality: string;
}
