#pragma once

// What a capture is of: the source record the host sends to the native layer and keeps in the
// recorder's state. Light on purpose: the recorder's snapshot includes it everywhere.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace kovane::native {

// As the native layer reports it; the host does no arithmetic on it here.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// One of five kinds, with the fields of that kind; tagged by "type" on the wire.
struct CaptureSource {
  enum class Type { Display, Window, Area, Camera, Device };
  Type type = Type::Display;
  std::uint32_t display_id = 0;          // display, area
  std::uint32_t window_id = 0;           // window
  Rect rect;                             // area
  std::optional<std::string> camera_id;  // camera
  std::string device_id;                 // device
  bool operator==(const CaptureSource&) const = default;

  static CaptureSource display(std::uint32_t id);
  static CaptureSource window(std::uint32_t id);
  static CaptureSource area(std::uint32_t display_id, Rect rect);
  static CaptureSource camera(std::optional<std::string> id);
  static CaptureSource device(std::string id);
};

// {"x","y","width","height"}, in this order for Json = nlohmann::ordered_json (what the page
// receives) and sorted for nlohmann::json; a value that is not finite is written as null.
template <class Json>
Json serialize_rect(const Rect& rect);
// The record reader's overload for a rectangle (see record_reader.h).
std::optional<std::string> read_field(const nlohmann::json& value, Rect& out);

}  // namespace kovane::native
