#pragma once

// Reading a capture source back from its stored JSON text (the session journal's source_json).

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "recorder/snapshot.h"

namespace kovane::recorder {

// The one object of the text; a repeated key, a wrong type, a missing field, an unknown `type`
// or anything but white space after the object makes it unreadable. Unknown keys are skipped.
std::expected<CaptureSource, std::string> deserialize_capture_source(std::string_view text);
std::expected<CaptureSource, std::string> deserialize_capture_source_value(const nlohmann::json& value);

}  // namespace kovane::recorder
