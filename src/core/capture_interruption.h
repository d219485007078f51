#pragma once

#include "core/core.h"
#include "core/native_event_payloads.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane {

// The error a capture interruption stands for: the native code mapped (unknown codes are
// Internal) and the native message as sent, or the code's default sentence when it is blank.
AppError interruption_error(const CaptureInterruptedEvent& event);

// Runs under the recorder's operation lock. When the event concerns the live session, keeps the
// capture in the library if it has a duration, and otherwise fails the session.
runtime::Task<void> handle_capture_interrupted(CoreRef core, CaptureInterruptedEvent event);

}  // namespace kovane
