#pragma once

// Writing an encoded picture so that the target name only ever holds a complete file.

#include <cstdint>
#include <filesystem>
#include <span>

#include "bridge/NativeError.h"
#include "platform/files/WorkingFile.h"

namespace kovane::native::image {

// Writes the bytes through a working file beside the target (files::WorkingFile). IoError
// "Failed to write image file: <reason>", or IoError "Output file already exists" when the target
// is kept and something is there.
NativeStatus writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                 files::AtTarget atTarget = files::AtTarget::replace);

}  // namespace kovane::native::image
