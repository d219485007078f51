#pragma once

// How a recording session ends when it cannot be finished: probing what the capture wrote,
// failing the session while keeping its file for recovery, and putting the desktop back. The
// callers hold the recorder's operation lock.

#include <optional>
#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "recorder/capture_stop_result.h"
#include "recorder/snapshot.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// The media facts of the current session's capture file (its broken last fragment cut off first),
// with the audio flags of its configuration; Internal "The recording file location was lost."
// without a capture file.
runtime::Task<AppResult<CaptureStopResult>> probe_capture(CoreRef core);

// Moves the recorder to failed with `error`, stops the disk guard, journals the session
// 'interrupted' when its capture file has content (and tells the user it was kept) or 'failed'
// otherwise, emits the new state and puts the desktop back. Returns `error`. `kept_seconds`, the
// length of the capture when known, is told when a full disk ended the session.
AppError fail_session(const CoreRef& core, const std::string& session_id, AppError error,
                      std::optional<double> kept_seconds = std::nullopt);

// Undoes what the session changed on the desktop: the main window shown again at once, the
// desktop icons and the teleprompter by tasks of their own. Each change is undone once, by
// whoever swaps its flag back first.
void restore_desktop(const CoreRef& core);

// The desktop icons shown again; a failure is logged.
runtime::Task<void> show_desktop_icons(CoreRef core);
runtime::Task<void> show_desktop_icons_task(CoreRef core);

// Closes the teleprompter when this session showed it; a failure is logged.
runtime::Task<void> hide_teleprompter(CoreRef core);

}  // namespace kovane::recorder
