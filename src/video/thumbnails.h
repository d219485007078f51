#pragma once

// Thumbnails of library items: one JPEG per item, "{id}.jpg" in the thumbnails folder, at most 640
// pixels wide, drawn by the native layer. Failures are logged and leave the item without one.

#include <optional>
#include <string>

#include "core/core.h"
#include "runtime/runtime.h"

namespace kovane::video {

// The frame a video's thumbnail shows: 1 s into recordings longer than 2 s, else the middle.
double thumbnail_time(double duration_seconds);

runtime::Task<std::optional<std::string>> generate_thumbnail(CoreRef core, std::string video_path, std::string id,
                                                             double duration_seconds);
runtime::Task<std::optional<std::string>> image_thumbnail(CoreRef core, std::string image_path, std::string id);

// Remakes every thumbnail whose file is missing, once after start-up.
runtime::Task<void> regenerate_missing_thumbnails(CoreRef core);

}  // namespace kovane::video
