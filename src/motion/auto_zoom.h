#pragma once

// The automatic zoom pass over a recording: zooms planned from its cursor track and drawn into
// its library file, the untouched capture kept aside.

#include <string>
#include <string_view>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::motion {

enum class AutoZoomOutcome { Zoomed, NothingToDo, Failed };

// "zoomed", "nothing_to_do", "failed".
std::string_view wire_name(AutoZoomOutcome outcome);

// An unknown recording or a planning failure is an error; a failed rendering is Failed, with the
// library file as it was.
runtime::Task<AppResult<AutoZoomOutcome>> apply_auto_zoom(CoreRef core, std::string recording_id);

}  // namespace kovane::motion
