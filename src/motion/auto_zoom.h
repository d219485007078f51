#pragma once

// The automatic zoom pass over a new recording: zooms planned from its cursor track and drawn into
// its library file.

#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::motion {

enum class AutoZoomOutcome { Zoomed, NothingToDo };

// Not part of this build yet: answers NotSupported, which the callers report as an unchanged file.
runtime::Task<AppResult<AutoZoomOutcome>> apply_auto_zoom(CoreRef core, std::string recording_id);

}  // namespace kovane::motion
