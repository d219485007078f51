#pragma once

// Checks on the background music an export or a project export carries: a copy the program
// owns, readable, long enough for the point the music starts at.

#include <filesystem>
#include <string_view>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"
#include "video/edits.h"

namespace kovane::media {

// The chosen file's resolved path when it is a regular file directly in the media folder:
// NotFound "{subject} file is missing. Choose it again." when it (or the folder) cannot be
// resolved or is no regular file, InvalidPath "{subject} must be chosen in kovane capture." when
// it lies elsewhere, a subfolder of the media folder included.
AppResult<std::filesystem::path> check_chosen_media(const Core& core, const std::filesystem::path& path,
                                                    std::string_view subject);

// The music checked, probed and its start offset compared with its length.
runtime::Task<AppStatus> probe_music(CoreRef core, video::MusicTrack music);

}  // namespace kovane::media
