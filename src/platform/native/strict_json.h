#pragma once

// The host's reader of texts that come out of the native layer: invalid UTF-8 is replaced with
// U+FFFD first; a repeated key, nesting deeper than 128 levels or anything after the value
// makes the text unreadable.

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kovane::native {

inline constexpr int kMaxNestingDepth = 128;

// `text` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string repair_utf8(std::string_view text);

// The value, or the reader's description of the fault.
std::expected<nlohmann::json, std::string> parse_strict(std::string_view text);

}  // namespace kovane::native
