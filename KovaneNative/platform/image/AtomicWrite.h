#pragma once

// Writing or copying a whole file so that the target name only ever holds a complete file.

#include <cstdint>
#include <filesystem>
#include <span>

#include "NativeError.h"

namespace kovane::native::image {

enum class ExistingTarget : std::uint8_t {
  replace,  // a file already at the target is replaced
  // A file already at the target stays: IoError "Output file already exists". The file is written
  // without a name and linked at the target where the file system allows, so a writer killed
  // half-way leaves nothing behind.
  keep,
};

// Writes the bytes to a temporary file in the target's folder, flushes it to disk and renames it
// onto the target; on any failure the temporary file is removed and the target is untouched.
// IoError "Failed to write image file: <reason>".
NativeStatus writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                 ExistingTarget existing = ExistingTarget::replace);

// Copies a file the same way (streamed, so a long recording is never held in memory).
// IoError with the system's reason alone (the caller says what failed).
NativeStatus copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kovane::native::image
