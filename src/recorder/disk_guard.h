#pragma once

// The disk-space guard of a running recording: every 5 seconds it measures the free space,
// keeps the session's metrics up to date, warns once when space runs low and stops the
// recording when it becomes critical.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/core.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

struct TaskHandle;

// Ends at the first tick outside recording and paused, after stopping the recording at the
// critical level, or once `handle` is aborted. Takes only the recorder's short lock.
runtime::Task<void> metrics_ticker(CoreRef core, std::shared_ptr<TaskHandle> handle);

// "Only {} of disk space is left. kovane capture stopped the recording to keep it safe.", saying
// after how long when the length the recording kept is given.
std::string critical_space_message(std::uint64_t available, std::optional<double> kept_seconds = std::nullopt);

// Why a recording whose writing failed stopped, when the disk it is written to has reached the
// critical level: the sentence above with the length the recording kept. None otherwise.
std::optional<std::string> full_disk_reason(const Core& core, double kept_seconds);

// Runs the stop; a failure is logged.
runtime::Task<void> auto_stop_task(CoreRef core);

}  // namespace kovane::recorder
