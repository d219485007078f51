#pragma once

// The rule for files the user chose (a still, a background image, background music): each is
// copied into the program's media folder when chosen, so a path must name a regular file lying
// directly in that folder, links resolved.

#include <filesystem>
#include <string>
#include <string_view>

#include "errors/app_error.h"

namespace kovane::filesystem {

// The resolved path, or NotFound "{noun} file is missing. Choose it again." (it cannot be
// resolved, or is not a regular file) or InvalidPath "{noun} must be chosen in kovane capture."
// (it lies anywhere but directly in the media folder).
AppResult<std::string> check_chosen_media(const std::filesystem::path& media_dir, std::string_view path,
                                          std::string_view noun);

}  // namespace kovane::filesystem
