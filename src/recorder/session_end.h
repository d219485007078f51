#pragma once

// How a recording session ends without a user's stop: probing what the capture wrote, keeping
// it in the library, or failing the session while keeping its file for recovery. The callers
// hold the recorder's operation lock.

#include <optional>
#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "recorder/capture_stop_result.h"
#include "recorder/snapshot.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// The media facts of the current session's capture file, with the audio flags of its
// configuration; Internal "The recording file location was lost." without a capture file.
runtime::Task<AppResult<CaptureStopResult>> probe_capture(CoreRef core);

// Finishes the session into the library. Storing recordings comes with the recorder itself; this
// build logs, fails the session (its capture stays for recovery) and answers NotSupported.
runtime::Task<AppResult<RecorderSnapshot>> finish_session(CoreRef core, std::string session_id,
                                                          CaptureStopResult result, std::optional<std::string> reason);

// Moves the recorder to failed with `error`, journals the session 'interrupted' when its capture
// file has content (and tells the user it was kept) or 'failed' otherwise, emits the new state
// and gives the main window back. Returns `error`.
AppError fail_session(const Core& core, const std::string& session_id, AppError error);

}  // namespace kovane::recorder
