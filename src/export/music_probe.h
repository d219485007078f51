#pragma once

// The background music of an export, checked against its file before anything is started.

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"
#include "video/edits.h"

namespace kovane::media {

// The music with its path resolved, once its file is one chosen into the media folder, reads as
// media and is longer than where the music starts; otherwise the user's sentence.
runtime::Task<AppResult<video::MusicTrack>> probe_music(CoreRef core, video::MusicTrack music);

}  // namespace kovane::media
