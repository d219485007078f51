#pragma once

// Finishing a stopped (or system-interrupted) capture into the library: named, moved into the
// recordings folder, its side tracks kept, stored, announced, and followed by the passes over
// the new file. The caller holds the recorder's operation lock.

#include <optional>
#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "recorder/capture_stop_result.h"
#include "recorder/snapshot.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// "00:01:15" for 75.9 seconds: hours not wrapped, fractions dropped, negatives as 0.
std::string duration_text(double seconds);

// `interruption` is the system's reason when the capture was cut short; the user is then told
// the recording stopped and was saved.
runtime::Task<AppResult<RecorderSnapshot>> finish_session(CoreRef core, std::string session_id,
                                                          CaptureStopResult result,
                                                          std::optional<std::string> interruption);

}  // namespace kovane::recorder
