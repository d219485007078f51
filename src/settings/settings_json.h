#pragma once

// The JSON forms of the settings document: the compact stored text (declaration order), the
// JSON value of the change event (keys sorted), and the readers of both, lenient about presence
// and strict about types.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "errors/app_error.h"
#include "settings/settings.h"

namespace kovane::settings {

// Compact text, sections and keys in declaration order. Internal "Invalid data: {}" when a text
// field is not valid UTF-8.
AppResult<std::string> serialize_settings(const Settings& settings);

// Reads stored text. The error is the reader's message with its line and column.
std::expected<Settings, std::string> parse_settings_json(std::string_view text);

// Reads an already parsed argument: keys visited in ascending byte order, no positions.
std::expected<Settings, std::string> parse_settings_value(const nlohmann::json& value);

// The whole document as a JSON value (every object's keys in ascending byte order).
nlohmann::json settings_to_value(const Settings& settings);

// The camera overlay object the native layer reads: camera_id, mirror, position, shape, size.
nlohmann::json camera_overlay_to_value(const CameraSettings& camera);

// Writers of single enumeration members into an object being built.
void json_field_camera_position(nlohmann::json& object, CameraOverlayPosition value);
void json_field_camera_shape(nlohmann::json& object, CameraOverlayShape value);
void json_field_camera_size(nlohmann::json& object, CameraOverlaySize value);

// Readers of one enumeration from a JSON value: a spelling string, or an object whose single
// key is a spelling and whose value is null.
template <class E>
std::expected<E, std::string> parse_enum_value(const nlohmann::json& value);

std::expected<CameraOverlayShape, std::string> parse_camera_shape_value(const nlohmann::json& value);
std::expected<ContainerFormat, std::string> parse_container_value(const nlohmann::json& value);

}  // namespace kovane::settings
