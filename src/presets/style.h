#pragma once

// What a style preset carries: the frame around an edited video and the drawn cursor (the edit
// document's own types), with the zoom and export choices.

#include <optional>
#include <string>

#include "video/edits_json.h"
#include "video/frame_style.h"

namespace kovane::presets {

using video::CursorStyle;
using video::ExportChoice;
using video::ExportCursorLook;
using video::FrameBackground;
using video::FrameDevice;
using video::FrameImageFit;
using video::FrameStyle;
using video::GradientBackground;
using video::ImageBackground;
using video::SolidBackground;
using video::TransparentBackground;
using video::ZoomChoice;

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
