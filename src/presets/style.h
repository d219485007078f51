#pragma once

// The looks a style preset carries: the frame around an edited video and the drawn cursor, with
// the zoom and export choices. Plain values; their JSON forms are in style_json.

#include <optional>
#include <string>
#include <variant>

#include "export/export_job.h"
#include "settings/enums.h"

namespace kovane::presets {

enum class FrameImageFit { Fill, Fit };
enum class FrameDevice { Phone, Tablet };
enum class ExportCursorLook { System, Outline, Dot };

struct SolidBackground {
  std::string color;
  bool operator==(const SolidBackground&) const = default;
};
struct GradientBackground {
  std::string from;
  std::string to;
  double angle = 0;
  bool operator==(const GradientBackground&) const = default;
};
struct ImageBackground {
  std::string path;
  FrameImageFit fit = FrameImageFit::Fill;
  double blur = 0;
  std::string color;
  bool operator==(const ImageBackground&) const = default;
};
struct TransparentBackground {
  bool operator==(const TransparentBackground&) const = default;
};
using FrameBackground = std::variant<SolidBackground, GradientBackground, ImageBackground, TransparentBackground>;

struct FrameStyle {
  FrameBackground background = SolidBackground{"#000000"};
  double padding = 0;
  double radius = 0;
  double shadow = 0;
  std::optional<double> aspect;  // width divided by height
  std::optional<FrameDevice> device;
  bool operator==(const FrameStyle&) const = default;
};

struct CursorStyle {
  bool draw = true;
  double smoothing = 0;
  double size = 1;
  std::optional<double> hide_idle_seconds;
  bool motion_blur = false;
  ExportCursorLook look = ExportCursorLook::System;
  bool operator==(const CursorStyle&) const = default;
};

struct ZoomChoice {
  bool less_motion = false;
  bool operator==(const ZoomChoice&) const = default;
};

struct ExportChoice {
  exports::ExportPreset preset = exports::ExportPreset::P1080;
  settings::ContainerFormat container = settings::ContainerFormat::Mp4;
  std::optional<double> target_size_mb;
  bool operator==(const ExportChoice&) const = default;
};

// What a preset holds besides its identity.
struct StyleContent {
  std::string name;
  std::optional<FrameStyle> frame;
  std::optional<CursorStyle> cursor;
  ZoomChoice zoom;
  ExportChoice export_choice;
  bool operator==(const StyleContent&) const = default;
};

struct StylePreset {
  std::string id;
  StyleContent content;
  bool invalid = false;
  bool operator==(const StylePreset&) const = default;
};

}  // namespace kovane::presets
