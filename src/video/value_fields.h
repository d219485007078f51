#pragma once

// Helpers that add one key to a JSON object under construction (a key already there has its
// value replaced). Json is nlohmann::json (keys come out in byte order) or nlohmann::ordered_json
// (keys in insertion order, for files people read). Numbers that are not finite are written as
// null: nothing downstream can use them and the JSON writer could not spell them.

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "video/wire_names.h"

namespace kovane::video {

template <class Json>
void json_field_str(Json& object, std::string_view key, std::string_view value) {
  object[std::string(key)] = std::string(value);
}

template <class Json>
void value_field_string(Json& object, std::string_view key, std::string_view value) {
  json_field_str(object, key, value);
}

// A tag of four characters: the `kind` of a frame background, the `type` of a capture source.
template <class Json>
void value_field_tag(Json& object, std::string_view key, std::string_view value) {
  json_field_str(object, key, value);
}

template <class Json>
void value_field_f64(Json& object, std::string_view key, double value) {
  object[std::string(key)] = std::isfinite(value) ? Json(value) : Json(nullptr);
}

// Always writes the key: null when the number is absent or not finite.
template <class Json>
void value_field_opt_f64(Json& object, std::string_view key, const std::optional<double>& value) {
  object[std::string(key)] = value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

template <class Json>
void value_field_bool(Json& object, std::string_view key, bool value) {
  object[std::string(key)] = value;
}

template <class Json>
void value_field_opt_string(Json& object, std::string_view key, const std::optional<std::string>& value) {
  if (value) {
    json_field_str(object, key, *value);
  } else {
    object[std::string(key)] = nullptr;
  }
}

// An enumeration's wire name.
template <class Json, class E>
void value_field_enum(Json& object, std::string_view key, E value) {
  json_field_str(object, key, wire_name(value));
}

template <class Json>
void value_field_device(Json& object, FrameDevice device) {
  value_field_enum(object, "device", device);
}

}  // namespace kovane::video
