#pragma once

// The disk-space guard of a running recording: every 5 seconds it measures the free space,
// keeps the session's metrics up to date, warns once when space runs low and stops the
// recording when it becomes critical.

#include <memory>

#include "core/core.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

struct TaskHandle;

// Ends at the first tick outside recording and paused, after stopping the recording at the
// critical level, or once `handle` is aborted. Takes only the recorder's short lock.
runtime::Task<void> metrics_ticker(CoreRef core, std::shared_ptr<TaskHandle> handle);

// Runs the stop; a failure is logged.
runtime::Task<void> auto_stop_task(CoreRef core);

}  // namespace kovane::recorder
