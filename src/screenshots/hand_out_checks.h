#pragma once

// Which files the library hands to the desktop (reveal, open, copy, save as, share, recognise).

#include <filesystem>

#include "core/core.h"

namespace kovane::screenshots {

// A regular file (links followed) inside the screenshots folder (the one set now or the default
// one) or the program's own data or cache folder. A damaged row naming any other file is refused.
bool is_library_image_file(const Core& core, const std::filesystem::path& path);

// A regular file inside the clean-captures folder.
bool is_clean_capture_file(const Core& core, const std::filesystem::path& path);

bool is_regular_file_at(const std::filesystem::path& path);

}  // namespace kovane::screenshots
