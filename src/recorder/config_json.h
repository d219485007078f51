#pragma once

// The JSON forms of a recording configuration and of a capture source: read from the page's
// command argument and from the journal's stored texts, written as compact text (journal,
// recording settings) and as an object value (events and native requests).
//
// Readers check form and types only: keys matched exactly, unknown keys skipped at every level,
// a repeated key refused, integers only as integer numbers in range (30.0 is not a u32),
// floating-point fields taking any number, null only for optional fields, enumerations by their
// exact spelling. Value ranges are the recording checks' business.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "recorder/config.h"

namespace kovane::settings::json_text {
struct Node;
}

namespace kovane::recorder {

// From a tree that kept the document's members (repeated keys, order, positions).
std::expected<RecordingConfig, std::string> read_recording_config(const settings::json_text::Node& node);
std::expected<CaptureSource, std::string> read_capture_source(const settings::json_text::Node& node);

// The one value of a stored text; anything but white space after it makes it unreadable.
std::expected<RecordingConfig, std::string> deserialize_recording_config(std::string_view text);
std::expected<CaptureSource, std::string> deserialize_capture_source(std::string_view text);
// From an already parsed value (whose repeated keys are gone).
std::expected<RecordingConfig, std::string> deserialize_recording_config_value(const nlohmann::json& value);
std::expected<CaptureSource, std::string> deserialize_capture_source_value(const nlohmann::json& value);

// Compact text, the 18 keys in declared order, none as null; the camera without separate_track.
std::string serialize_recording_config(const RecordingConfig& config);
// "type" first, then the variant's keys.
std::string serialize_capture_source(const CaptureSource& source);
nlohmann::json serialize_capture_source_value(const CaptureSource& source);
// The same object with "type" first: Json is nlohmann::ordered_json (keys in that order) or
// nlohmann::json (keys sorted).
template <class Json>
Json write_capture_source_json(const CaptureSource& source);
// {"camera_id" (text or null), "mirror", "position", "shape", "size"}.
nlohmann::json camera_overlay_to_value(const CameraOverlayConfig& camera);
// All six keys.
nlohmann::json effects_to_value(const EffectsConfig& effects);

}  // namespace kovane::recorder
