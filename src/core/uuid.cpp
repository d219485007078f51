/*
 * Builds the identifier from the kernel's random bytes, with only the version and variant bits
 * fixed.
 */
#include "core/uuid.h"

#include <array>
#include <cstdint>

#include <sys/random.h>

#include <fmt/format.h>

namespace kovane {

std::string new_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    // getrandom may deliver fewer bytes than asked, so the loop requests the remainder.
    if (got > 0) filled += static_cast<size_t>(got);
  }
  // Version 4 and the variant: 0xff in these two bytes becomes 0x4f and 0xbf.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02x}", bytes[i]);
  }
  return out;
}

}  // namespace kovane
