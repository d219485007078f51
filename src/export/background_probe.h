#pragma once

// The background image of an export's frame, checked against its file before anything is started,
// as the music is, and shown to the editor's preview as the export will draw it.

#include <optional>
#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"
#include "video/edits.h"

namespace kovane::media {

// Nothing when the frame has no background image, or its file is one chosen into the media folder
// that the exports' own reader reads whole; otherwise the user's sentence, so that no export is
// drawn on a black stand-in.
runtime::Task<AppStatus> probe_background(CoreRef core, const std::optional<video::FrameStyle>& frame);

// "data:image/png;base64,{picture}": the background image at `path` read by the exports' own reader,
// no larger than a preview shows it (or `max_side`, for a smaller place such as a project's card),
// for a web view that decodes neither HEIC nor TIFF. The refusals are probe_background's.
runtime::Task<AppResult<std::string>> preview_background(CoreRef core, std::string path, std::optional<int> max_side);

}  // namespace kovane::media
