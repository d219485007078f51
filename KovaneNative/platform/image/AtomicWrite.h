#pragma once

// Writing a whole file so that the target name only ever holds a complete file.

#include <cstdint>
#include <filesystem>
#include <span>

#include "NativeError.h"

namespace kovane::native::image {

// Writes the bytes to a temporary file in the target's folder, flushes it to disk and renames it
// over the target; on any failure the temporary file is removed and the target is untouched.
// IoError "Failed to write image file: <reason>".
NativeStatus writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace kovane::native::image
