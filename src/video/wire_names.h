/*
 * Turns enumerators into their text and back through one table of names per enumeration. Both
 * directions treat a name's position as the enumerator's number, so each enumeration must count up
 * from 0 without gaps, in the order of its table.
 */
#pragma once

// The wire names of the edit document's enumerations, in declaration order (the order in which
// reading messages list them). Readers match them exactly, writers write them.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "export/export_job.h"
#include "video/edits.h"

namespace kovane::video {

// Left undefined on purpose of use: an enumeration without a table fails to compile.
template <class E>
struct Wire;

#define KOVANE_WIRE_NAMES(E, ...)                                                 \
  template <>                                                                     \
  struct Wire<E> {                                                                \
    static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
  }

KOVANE_WIRE_NAMES(ExportTitlePosition, "top", "center", "bottom");
KOVANE_WIRE_NAMES(ExportTitleSize, "small", "medium", "large");
KOVANE_WIRE_NAMES(ExportEasing, "smooth", "linear");
KOVANE_WIRE_NAMES(ExportRegionKind, "blur", "pixelate", "redact", "arrow", "rect", "highlight", "text");
KOVANE_WIRE_NAMES(FrameImageFit, "fill", "fit");
KOVANE_WIRE_NAMES(FrameDevice, "phone", "tablet");
KOVANE_WIRE_NAMES(ExportCursorLook, "system", "outline", "dot");
KOVANE_WIRE_NAMES(CameraOverlayShape, "circle", "rounded_rectangle", "square");
KOVANE_WIRE_NAMES(ExportCameraLayoutKind, "overlay", "camera_full", "side_by_side", "screen_only");
KOVANE_WIRE_NAMES(ExportCameraSide, "left", "right");
KOVANE_WIRE_NAMES(ExportBlurQuality, "balanced", "accurate");
KOVANE_WIRE_NAMES(ExportCaptionSize, "small", "medium", "large");
// "bottom" is 0 here but 2 in `ExportTitlePosition`, so the two tables are not interchangeable.
KOVANE_WIRE_NAMES(ExportCaptionPosition, "bottom", "top");
KOVANE_WIRE_NAMES(ExportCaptionFont, "system", "rounded", "serif", "mono");
KOVANE_WIRE_NAMES(exports::ExportPreset, "passthrough", "small", "1080p", "high_quality", "4k", "audio_only", "gif",
                  "prores4444");
KOVANE_WIRE_NAMES(settings::ContainerFormat, "mp4", "mov");

#undef KOVANE_WIRE_NAMES

// The index is not checked: `value` must be a declared enumerator that has a name in the table.
template <class E>
constexpr std::string_view wire_name(E value) {
  return Wire<E>::names[static_cast<std::size_t>(value)];
}

// "tablet" is found at 1 and becomes `FrameDevice` number 1; "Tablet" matches nothing and gives
// nullopt.
template <class E>
constexpr std::optional<E> from_wire_name(std::string_view name) {
  const auto& names = Wire<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

}  // namespace kovane::video
