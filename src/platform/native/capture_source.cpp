/*
 * Builds each kind of CaptureSource by setting its tag and only that kind's fields. The others
 * keep their defaults, which matters because the defaulted equality compares every field,
 * including those the kind does not use.
 */
#include "platform/native/capture_source.h"

#include <utility>

namespace kovane::native {

CaptureSource CaptureSource::display(std::uint32_t id) {
  CaptureSource s;
  s.type = Type::Display;
  s.display_id = id;
  return s;
}
CaptureSource CaptureSource::window(std::uint32_t id) {
  CaptureSource s;
  s.type = Type::Window;
  s.window_id = id;
  return s;
}
CaptureSource CaptureSource::area(std::uint32_t display_id, Rect rect) {
  CaptureSource s;
  s.type = Type::Area;
  s.display_id = display_id;
  s.rect = rect;
  return s;
}
CaptureSource CaptureSource::camera(std::optional<std::string> id) {
  CaptureSource s;
  s.type = Type::Camera;
  // An unset id stays unset, distinct from an empty string.
  s.camera_id = std::move(id);
  return s;
}
CaptureSource CaptureSource::device(std::string id) {
  CaptureSource s;
  s.type = Type::Device;
  s.device_id = std::move(id);
  return s;
}

}  // namespace kovane::native
