#pragma once

// What one recording is asked to be: its source, encoding, sound, pointer, camera overlay and
// effects. Plain values, copied freely; the enumerations are the settings document's own.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/native/capture_source.h"
#include "settings/enums.h"

namespace kovane::recorder {

using native::CaptureSource;
using native::Rect;
using settings::CameraOverlayPosition;
using settings::CameraOverlayShape;
using settings::CameraOverlaySize;
using settings::ContainerFormat;
using settings::RecordingResolution;
using settings::VideoCodec;
using settings::VideoQuality;

struct CameraOverlayConfig {
  std::optional<std::string> camera_id;
  bool mirror = false;
  CameraOverlayPosition position = CameraOverlayPosition::BottomRight;
  CameraOverlayShape shape = CameraOverlayShape::Circle;
  CameraOverlaySize size = CameraOverlaySize::Medium;
  bool separate_track = false;  // never written: the start takes it from the settings
  bool operator==(const CameraOverlayConfig&) const = default;
};

struct EffectsConfig {
  bool cursor_highlight = false;
  bool click_effects = false;
  bool magnifier = false;
  double magnifier_zoom = 2.0;
  bool keystrokes = false;
  bool keystrokes_all_keys = false;
  bool operator==(const EffectsConfig&) const = default;
};

struct RecordingConfig {
  CaptureSource source;
  RecordingResolution resolution = RecordingResolution::P1080;
  std::uint32_t fps = 30;
  VideoQuality quality = VideoQuality::High;
  VideoCodec codec = VideoCodec::H264;
  ContainerFormat container = ContainerFormat::Mp4;
  std::optional<std::uint32_t> bitrate_kbps;
  double keyframe_interval_seconds = 2.0;
  bool system_audio = false;
  bool microphone = false;
  std::optional<std::string> microphone_id;
  bool microphone_noise_reduction = false;
  bool show_cursor = true;
  bool smooth_cursor = false;
  bool cursor_track = false;
  std::optional<std::string> title;
  std::optional<CameraOverlayConfig> camera;
  std::optional<EffectsConfig> effects;
  bool operator==(const RecordingConfig&) const = default;
};

// A display, a window or an area: the sources that capture the screen itself.
inline bool is_screen_source(const CaptureSource& source) {
  return source.type == CaptureSource::Type::Display || source.type == CaptureSource::Type::Window ||
         source.type == CaptureSource::Type::Area;
}

}  // namespace kovane::recorder
