/*
 * Pairs each enum with a table of its JSON names in the same order, so a change to one needs the
 * same change in the other. The records carry defaults, and the decodeFields overloads fill them
 * from a request through a ParamReader. Rect also travels the other way, through its toJson in
 * ResultModels.
 */
#pragma once

// Records and enumerations that requests, edit documents and results share.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/ParamDecoder.h"

namespace kovane::native {

// A rectangle by origin and size; its coordinate space is that of the record holding it.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  // Compares the doubles exactly, with no tolerance.
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class ContainerFormat { mp4, mov };
enum class VideoCodec { h264, hevc, prores422 };
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<ContainerFormat>{"mp4", "mov"};
template <>
inline constexpr std::array<std::string_view, 3> kWireNames<VideoCodec>{"h264", "hevc", "prores422"};

enum class ImageFormat { png, jpeg, heic };
template <>
inline constexpr std::array<std::string_view, 3> kWireNames<ImageFormat>{"png", "jpeg", "heic"};

// An identifier cannot start with a digit, so p1080 and k4 stand for the JSON names "1080p" and
// "4k".
enum class ExportPreset { passthrough, small, p1080, highQuality, k4, audioOnly, gif, prores4444 };
template <>
inline constexpr std::array<std::string_view, 8> kWireNames<ExportPreset>{
    "passthrough", "small", "1080p", "high_quality", "4k", "audio_only", "gif", "prores4444"};

enum class CameraOverlayPosition { topLeft, topRight, bottomLeft, bottomRight };
enum class CameraOverlayShape { circle, roundedRectangle, square };
enum class CameraOverlaySize { small, medium, large };
template <>
inline constexpr std::array<std::string_view, 4> kWireNames<CameraOverlayPosition>{"top_left", "top_right",
                                                                                   "bottom_left", "bottom_right"};
template <>
inline constexpr std::array<std::string_view, 3> kWireNames<CameraOverlayShape>{"circle", "rounded_rectangle",
                                                                                "square"};
template <>
inline constexpr std::array<std::string_view, 3> kWireNames<CameraOverlaySize>{"small", "medium", "large"};

// The webcam burnt into a recording, and the bubble's look.
struct CameraOverlaySettings {
  // Empty when no particular camera is named.
  std::optional<std::string> cameraId;
  bool mirror = false;
  CameraOverlayPosition position = CameraOverlayPosition::bottomRight;
  CameraOverlayShape shape = CameraOverlayShape::circle;
  CameraOverlaySize size = CameraOverlaySize::medium;

  friend bool operator==(const CameraOverlaySettings&, const CameraOverlaySettings&) = default;
};

enum class ExportBlurQuality { balanced, accurate };
template <>
inline constexpr std::array<std::string_view, 2> kWireNames<ExportBlurQuality>{"balanced", "accurate"};

struct ExportBackgroundBlur {
  // Zero or less means no blur, and BackgroundBlurRenderer counts anything above 1 as 1. At 0.5 on
  // a 1280x720 picture its sigma is 720 * 0.035 * 0.5 = 12.6, rounded to 13.
  double strength = 0;
  ExportBlurQuality quality = ExportBlurQuality::balanced;

  friend bool operator==(const ExportBackgroundBlur&, const ExportBackgroundBlur&) = default;
};

// These return nothing: a fault is recorded in r, so r.ok() must be checked before out is used.
void decodeFields(ParamReader& r, Rect& out);
void decodeFields(ParamReader& r, CameraOverlaySettings& out);
void decodeFields(ParamReader& r, ExportBackgroundBlur& out);

}  // namespace kovane::native
