#pragma once

// The background image of an export's frame, checked against its file before anything is started,
// as the music is.

#include <optional>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"
#include "video/edits.h"

namespace kovane::media {

// Nothing when the frame has no background image, or its file is one chosen into the media folder
// that the exports' own reader reads whole; otherwise the user's sentence, so that no export is
// drawn on a black stand-in.
runtime::Task<AppStatus> probe_background(CoreRef core, const std::optional<video::FrameStyle>& frame);

}  // namespace kovane::media
