#pragma once

// Handing a library file to the desktop: show it in the file manager, or offer it to share.

#include <optional>
#include <string>

#include "core/core.h"
#include "platform/native/capture_source.h"
#include "runtime/runtime.h"

namespace kovane::video {

// NotFound "The file could not be found." unless something is at the path.
runtime::Task<AppStatus> reveal_in_finder(CoreRef core, std::string path);

// The anchor is sent only when its four numbers are finite, not negative and at most 100000.
runtime::Task<AppStatus> share_files(CoreRef core, std::string path, std::optional<native::Rect> anchor);

// Whether an anchor may be sent as it is.
bool usable_anchor(const native::Rect& anchor);

}  // namespace kovane::video
