#pragma once

// Standard base64 (RFC 4648, "+" and "/", padded with "=").

#include <optional>
#include <string>
#include <string_view>

namespace kovane {

std::string base64_encode(std::string_view bytes);

// Strict: no white space or other characters, padding exactly where the length needs it, and the
// unused low bits of the last character zero. None for any fault.
std::optional<std::string> base64_decode_strict(std::string_view text);

}  // namespace kovane
