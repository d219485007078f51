#pragma once

// Pictures handed to the page as PNG: its web view decodes fewer formats than the program takes in
// (no HEIC, no TIFF), so a picture is read by the native layer's own reader, the one the exports
// draw with, and given back in the one format every web view decodes.

#include <optional>
#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::media {

// The PNG bytes of the picture at `path`, upright, its longer side at most `max_side` (none: as
// stored); the native failure when the file cannot be read whole.
runtime::Task<AppResult<std::string>> picture_as_png(CoreRef core, std::string path, std::optional<int> max_side);

}  // namespace kovane::media
