#pragma once

// Bringing a chosen file into the library's media folder under a name made from its content, so
// that the same content chosen twice is kept once and edit documents only point at copies the
// program owns.

#include <filesystem>
#include <string>
#include <string_view>

#include "errors/app_error.h"

namespace kovane::media {

struct LibraryCopy {
  std::filesystem::path path;
  bool created = false;  // false: an identical copy was already there
};

// "{first 16 bytes of the SHA-256 digest, hex}.{extension}"; an existing copy of the same content
// only has its modification time refreshed (the start-up sweep keeps what was used lately). The
// file is hashed while it is copied into a hidden ".{uuid}.partial" file, which then takes the
// name or is deleted. InvalidRequest "That file couldn't be read." when the source cannot be
// read; Internal "The file couldn't be copied: {}" when the copy cannot be written. Blocks.
AppResult<LibraryCopy> copy_into_library(const std::filesystem::path& source, const std::filesystem::path& media_dir,
                                         std::string_view extension);

}  // namespace kovane::media
