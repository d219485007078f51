// A library recording and an export job for tests, with every field the host sends.

import type { ExportJob, Recording } from "../data/types";

export const recording = (fields: Partial<Recording> = {}): Recording => ({
  id: "r1",
  file_path: "/home/me/Videos/Demo.mp4",
  title: "Demo",
  duration_seconds: 65,
  width: 1920,
  height: 1080,
  fps: 30,
  codec: "h264",
  bitrate: 8_000_000,
  file_size: 1_000_000,
  audio_enabled: true,
  microphone_enabled: false,
  camera_enabled: false,
  thumbnail_path: null,
  cursor_track_path: null,
  cursor_drawn: false,
  raw_file_path: null,
  zoomed: false,
  edit_file_path: null,
  camera_track: null,
  camera_track_size: 0,
  device_kind: null,
  keystroke_track: null,
  favorite: false,
  status: "completed",
  file_exists: true,
  created_at: "2026-01-05T09:00:00.000Z",
  updated_at: "2026-01-05T09:00:00.000Z",
  ...fields,
});

export const exportJob = (fields: Partial<ExportJob> = {}): ExportJob => ({
  id: "j1",
  recording_id: "r1",
  state: "running",
  preset: "1080p",
  progress: 0,
  output_path: "/home/u/Videos/Demo (Edited).mp4",
  error: null,
  started_at: "2026-12-18T05:00:00.000Z",
  estimated_seconds_remaining: null,
  ...fields,
});
