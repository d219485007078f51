#pragma once

// Byte counts as the user reads them in messages about disk space.

#include <cstdint>
#include <string>

namespace kovane::storage {

// "999 bytes", "2 KB", "537 MB", "1.5 GB", "2000.0 TB": decimal units, KB and MB without
// decimals, GB and TB with one, ties to the even digit; the unit is chosen before rounding.
std::string format_bytes(std::uint64_t bytes);

}  // namespace kovane::storage
