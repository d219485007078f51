#pragma once

// The frame around an edited video and the drawn cursor: members of the edit document that style
// presets carry as well. Plain values; their readers are in edits_json, their writer in
// edits_writer and their checks in member_checks.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kovane::video {

enum class FrameImageFit : std::uint8_t { Fill, Fit };
enum class FrameDevice : std::uint8_t { Phone, Tablet };
enum class ExportCursorLook : std::uint8_t { System, Outline, Dot };

struct SolidBackground {
  std::string color;
  bool operator==(const SolidBackground&) const = default;
};
struct GradientBackground {
  std::string from;
  std::string to;
  double angle = 0;  // degrees
  bool operator==(const GradientBackground&) const = default;
};
struct ImageBackground {
  std::string path;
  FrameImageFit fit = FrameImageFit::Fill;
  double blur = 0;
  std::string color = "#000000";
  bool operator==(const ImageBackground&) const = default;
};
struct TransparentBackground {
  bool operator==(const TransparentBackground&) const = default;
};
// Alternatives in the order of their variant indices: solid, gradient, image, transparent.
using FrameBackground = std::variant<SolidBackground, GradientBackground, ImageBackground, TransparentBackground>;

struct FrameStyle {
  FrameBackground background = SolidBackground{"#000000"};
  double padding = 0;  // fractions of the picture's shorter side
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

}  // namespace kovane::video
