#pragma once

// The reader of a preset's content. A reading error (missing key, wrong type, unknown name)
// makes the surrounding preset unreadable.

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "presets/style.h"

namespace kovane::presets {

// "name" required; "frame" and "cursor" optional (null = none) and read as the buffered copies of
// the edit model; "zoom" and "export" optional objects with their defaults; other keys ignored.
std::expected<StyleContent, std::string> read_style_content(const nlohmann::json& object);

}  // namespace kovane::presets
