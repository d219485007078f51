#pragma once

// Standard Base64 (RFC 4648, with padding, no line breaks), for pictures carried in replies.

#include <cstdint>
#include <span>
#include <string>

namespace kovane::native {

std::string base64Encode(std::span<const std::uint8_t> bytes);

}  // namespace kovane::native
