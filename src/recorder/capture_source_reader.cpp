/*
 * Turns stored JSON into a CaptureSource in two stages: parse_strict makes a value of the text,
 * then the value reader picks the kind from `type` and asks RecordFields for just the keys of that
 * kind. A failure at either stage comes back as a message instead of a source.
 */
#include "recorder/capture_source_reader.h"

#include <array>

#include <nlohmann/json.hpp>

#include "platform/native/record_reader.h"
#include "platform/native/strict_json.h"

namespace kovane::recorder {

namespace {

// The index of a name is cast to CaptureSource::Type, so the order here must be the enumeration's:
// "camera" at index 3 becomes the value 3.
constexpr std::array<std::string_view, 5> kTypes{"display", "window", "area", "camera", "device"};

}  // namespace

std::expected<CaptureSource, std::string> deserialize_capture_source_value(const nlohmann::json& value) {
  if (!value.is_object())
    return std::unexpected("invalid type: " + native::describe(value) + ", expected CaptureSource");
  auto type = value.find("type");
  if (type == value.end()) return std::unexpected(std::string("missing field `type`"));
  std::optional<CaptureSource::Type> kind;
  if (type->is_string()) {
    for (std::size_t i = 0; i < kTypes.size(); ++i) {
      if (kTypes[i] == type->get_ref<const std::string&>()) kind = static_cast<CaptureSource::Type>(i);
    }
  }
  // Reached with no kind both for an unlisted name and for a `type` that isn't a string.
  if (!kind) {
    return std::unexpected("unknown variant " + native::describe(*type) +
                           ", expected one of `display`, `window`, `area`, `camera`, `device`");
  }
  CaptureSource source;
  source.type = *kind;
  native::RecordFields fields(value, "CaptureSource");
  switch (*kind) {
    case CaptureSource::Type::Display: fields.required("display_id", source.display_id); break;
    case CaptureSource::Type::Window: fields.required("window_id", source.window_id); break;
    case CaptureSource::Type::Area:
      fields.required("display_id", source.display_id).required("rect", source.rect);
      break;
    case CaptureSource::Type::Camera: fields.optional("camera_id", source.camera_id); break;
    case CaptureSource::Type::Device: fields.required("device_id", source.device_id); break;
  }
  return fields.finish(std::move(source));
}

std::expected<CaptureSource, std::string> deserialize_capture_source(std::string_view text) {
  auto value = native::parse_strict(text);
  if (!value) return std::unexpected(value.error());
  return deserialize_capture_source_value(*value);
}

}  // namespace kovane::recorder
