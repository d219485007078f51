#pragma once

// Writing or copying a whole file so that the target name only ever holds a complete file.

#include <cstdint>
#include <filesystem>
#include <span>

#include "NativeError.h"

namespace kovane::native::image {

// Writes the bytes to a temporary file in the target's folder, flushes it to disk and renames it
// over the target; on any failure the temporary file is removed and the target is untouched.
// IoError "Failed to write image file: <reason>".
NativeStatus writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Copies a file the same way (streamed, so a long recording is never held in memory).
// IoError with the system's reason alone (the caller says what failed).
NativeStatus copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kovane::native::image
