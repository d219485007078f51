#pragma once

// The side tracks a recording row keeps as JSON text: the separate camera track, the keystroke
// labels and the zooms drawn into the library file, with their readers and writers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "settings/enums.h"

namespace kovane::database {

// A stretch of a recording, in seconds.
struct TimeRange {
  double start = 0;
  double end = 0;
  bool operator==(const TimeRange&) const = default;
};

// A rectangle of the picture as fractions of its width and height; x and y are the top-left corner.
struct CropRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const CropRect&) const = default;
};

enum class ExportEasing : std::uint8_t { Smooth, Linear };

struct ZoomSegment {
  double start = 0;
  double end = 0;
  CropRect rect;
  ExportEasing easing = ExportEasing::Smooth;
  bool operator==(const ZoomSegment&) const = default;
};

// The camera recorded as its own file beside a clean screen file, with the overlay as it was
// recorded and the stretches in which it was hidden.
struct CameraTrack {
  std::string screen_path;
  std::string camera_path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool mirror = false;
  settings::CameraOverlayPosition position = settings::CameraOverlayPosition::BottomRight;
  settings::CameraOverlayShape shape = settings::CameraOverlayShape::Circle;
  settings::CameraOverlaySize size = settings::CameraOverlaySize::Medium;
  std::vector<TimeRange> hidden;
  bool operator==(const CameraTrack&) const = default;
};

// The key labels of a recording, kept as a side file so that they can be hidden later.
struct KeystrokeTrack {
  std::string path;
  bool shown = true;
  std::vector<std::uint32_t> hidden;                // label ids the user removed
  std::optional<std::vector<std::uint32_t>> baked;  // label ids drawn into the library file
  bool operator==(const KeystrokeTrack&) const = default;
};

// Readers of the stored texts. The whole text must be one JSON value of the expected shape;
// unknown keys are skipped; a repeated key, a missing required key, a wrong type, a number out
// of range or an unknown word is an error (the row reader treats it like NULL).
std::expected<CameraTrack, std::string> parse_camera_track(std::string_view text);
std::expected<KeystrokeTrack, std::string> parse_keystroke_track(std::string_view text);
std::expected<std::vector<ZoomSegment>, std::string> parse_zoom_segments(std::string_view text);

// Writers for Json = nlohmann::ordered_json (keys in their fixed order) or nlohmann::json (keys
// sorted, as command results carry them). The text forms, in the fixed order, are what the
// columns hold.
template <class Json>
Json camera_track_to_json(const CameraTrack& track);
template <class Json>
Json keystroke_track_to_json(const KeystrokeTrack& track);
template <class Json>
Json time_ranges_to_json(const std::vector<TimeRange>& ranges);
template <class Json>
Json zoom_segments_to_json(const std::vector<ZoomSegment>& segments);
std::string serialize_camera_track(const CameraTrack& track);
std::string serialize_keystroke_track(const KeystrokeTrack& track);
std::string serialize_zoom_segments(const std::vector<ZoomSegment>& segments);

// The track when both of its files are regular files (links followed), else nullopt.
std::optional<CameraTrack> camera_track_if_present(std::optional<CameraTrack> track);

}  // namespace kovane::database
