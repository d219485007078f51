#pragma once

// Stopping a running recording: the native capture ends, the desktop is put back and the
// capture is finished into the library, or the session fails with its file kept for recovery.

#include <expected>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/core.h"
#include "errors/app_error.h"
#include "recorder/capture_stop_result.h"
#include "recorder/snapshot.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// The native stop reply: by key or as an array of the values in order; unknown keys skipped.
std::expected<CaptureStopResult, std::string> read_capture_stop_result(const nlohmann::json& value);

// Takes the operation lock for the whole stop and finish. Callers: the stop command, the disk
// guard's automatic stop and the desktop actions.
runtime::Task<AppResult<RecorderSnapshot>> stop(CoreRef core);

}  // namespace kovane::recorder
