#pragma once

// The user's preference document: thirteen sections held by value. Copying a Settings copies
// every text, so a snapshot shares nothing with the document behind the store's lock.

#include <cstdint>
#include <optional>
#include <string>

#include "settings/enums.h"

namespace kovane::settings {

struct GeneralSettings {
  bool show_menu_bar_icon = true;
  std::uint8_t countdown_seconds = 3;
  bool show_capture_panel = true;
  bool operator==(const GeneralSettings&) const = default;
};

struct AppearanceSettings {
  AppearanceTheme theme = AppearanceTheme::System;
  MotionPreference motion = MotionPreference::System;
  bool operator==(const AppearanceSettings&) const = default;
};

struct RecordingSettings {
  RecordingResolution resolution = RecordingResolution::P1080;
  std::uint32_t fps = 30;
  VideoQuality quality = VideoQuality::High;
  VideoCodec codec = VideoCodec::H264;
  ContainerFormat container = ContainerFormat::Mp4;
  std::optional<std::uint32_t> bitrate_kbps;
  double keyframe_interval_seconds = 2.0;
  bool show_cursor = true;
  bool system_audio = true;
  bool microphone = true;
  std::optional<std::string> microphone_id;
  bool microphone_noise_reduction = false;
  bool show_toolbar = true;
  bool toolbar_compact = false;
  bool hide_app_while_recording = true;
  bool output_gif = false;
  std::uint32_t gif_fps = 15;
  std::uint32_t gif_max_width = 960;
  bool cursor_track = true;
  bool auto_suggest_zooms = false;
  bool smooth_cursor = false;
  bool less_motion = false;
  ZoomIntensity zoom_intensity = ZoomIntensity::Moderate;
  bool hide_desktop_icons = false;
  bool hide_menu_bar = false;
  bool operator==(const RecordingSettings&) const = default;
};

struct CameraSettings {
  bool enabled = false;
  std::optional<std::string> camera_id;
  bool mirror = true;
  CameraOverlayPosition position = CameraOverlayPosition::BottomRight;
  CameraOverlayShape shape = CameraOverlayShape::Circle;
  CameraOverlaySize size = CameraOverlaySize::Medium;
  bool separate_track = true;
  bool operator==(const CameraSettings&) const = default;
};

struct ScreenshotSettings {
  ImageFormat format = ImageFormat::Png;
  bool show_cursor = false;
  ScreenshotDestination destination = ScreenshotDestination::Library;
  bool copy_to_clipboard = true;
  bool open_editor_after_capture = true;
  bool ask_area_first = true;
  std::uint8_t timer_seconds = 0;
  bool magnifier = true;
  bool operator==(const ScreenshotSettings&) const = default;
};

// Defaults come from default_storage_settings(): the folders depend on the home folder.
struct StorageSettings {
  std::string recordings_dir;
  std::string screenshots_dir;
  std::string file_name_template;
  TempCleanup temp_cleanup = TempCleanup::Days30;
  bool operator==(const StorageSettings&) const = default;
};

// Global keyboard shortcuts; an empty accelerator means the action has none. Defaults come from
// default_shortcut_settings().
struct ShortcutSettings {
  bool enabled = true;
  std::string start_stop;
  std::string pause_resume;
  std::string screenshot;
  std::string record_area;
  std::string toggle_camera;
  std::string screenshot_area;
  std::string toggle_microphone;
  std::string toggle_system_audio;
  std::string toggle_dock;
  std::string open_app;
  std::string toggle_drawing;
  std::string pick_colour;
  bool operator==(const ShortcutSettings&) const = default;
};

struct EffectsSettings {
  bool cursor_highlight = false;
  bool click_effects = false;
  bool magnifier = false;
  double magnifier_zoom = 2.0;
  bool keystrokes = false;
  bool keystrokes_all_keys = false;
  bool operator==(const EffectsSettings&) const = default;
};

struct NotificationSettings {
  bool enabled = true;
  bool recording_completed = true;
  bool screenshot_saved = false;
  bool operator==(const NotificationSettings&) const = default;
};

struct AdvancedSettings {
  bool show_metrics = false;
  bool operator==(const AdvancedSettings&) const = default;
};

struct TeleprompterSettings {
  bool enabled = false;
  std::string script;
  std::uint32_t font_size = 32;
  bool mirror = false;
  TeleprompterMode mode = TeleprompterMode::Auto;
  std::uint32_t words_per_minute = 140;
  bool operator==(const TeleprompterSettings&) const = default;
};

struct OnDeviceSettings {
  bool captions = false;
  std::optional<std::string> caption_language;
  bool background_blur = false;
  bool operator==(const OnDeviceSettings&) const = default;
};

struct IntegrationSettings {
  bool allow_url_actions = false;
  bool operator==(const IntegrationSettings&) const = default;
};

// A default-constructed Settings leaves storage and shortcuts empty; use default_settings().
struct Settings {
  GeneralSettings general;
  AppearanceSettings appearance;
  RecordingSettings recording;
  CameraSettings camera;
  ScreenshotSettings screenshots;
  StorageSettings storage;
  ShortcutSettings shortcuts;
  EffectsSettings effects;
  NotificationSettings notifications;
  AdvancedSettings advanced;
  TeleprompterSettings teleprompter;
  OnDeviceSettings on_device;
  IntegrationSettings integrations;
  bool operator==(const Settings&) const = default;
};

// $HOME when set and not empty, else the user database's home folder, else "/".
std::string home_folder();

StorageSettings default_storage_settings();
ShortcutSettings default_shortcut_settings();
// Every section at its defaults, the folders and shortcuts computed now.
Settings default_settings();

ShortcutSettings clone_shortcut_settings(const ShortcutSettings& shortcuts);

// A later action (screenshot_area ... pick_colour) whose accelerator equals, ignoring ASCII case,
// one of the first five actions' accelerators loses it.
Settings clear_duplicate_shortcuts(Settings settings);

}  // namespace kovane::settings
