#pragma once

// The disk-space guard of a running recording: every 5 seconds it measures the free space,
// keeps the session's metrics up to date, warns once when space runs low and stops the
// recording when it becomes critical. A full disk is told once the recording has ended, by the
// finish or the failed session, whichever side noticed it first.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// Whether a recording whose writing failed stopped for a full disk: the disk guard has already
// found the space critical, or it is now. The session is marked so, for the notice of its end.
bool note_full_disk(const Core& core);

// Whether a full disk ends the current session (the disk guard stopping it, or a write that
// failed on it).
bool ended_by_full_disk(const Core& core);

// Tells the page ("storage://warning", level critical) and the user (a notification titled
// `title`, the message followed by `outcome`) that a full disk stopped the recording, once it
// has ended: with the free space as it is now and how long the kept recording is.
void announce_full_disk(const Core& core, std::optional<double> kept_seconds, std::string_view title,
                        std::string_view outcome);

// Runs the stop; a failure is logged.
runtime::Task<void> auto_stop_task(CoreRef core);

}  // namespace kovane::recorder
