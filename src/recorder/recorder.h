#pragma once

// The process's one recorder, held in Core.recorder. Whole recorder operations (start, stop,
// pause, the live toggles, recovery, the handling of an interrupted capture) hold the operation
// lock across their awaits; the session record sits behind a short lock that is only taken to
// read or change a few fields and never across an await or a native call.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "errors/app_error.h"
#include "recorder/config.h"
#include "recorder/estimate.h"
#include "recorder/snapshot.h"
#include "recorder/state_machine.h"
#include "runtime/async_mutex.h"

namespace kovane {
struct Core;
}

namespace kovane::recorder {

// The bytes written and elapsed seconds of the metrics event the bitrate was last measured from.
struct BitrateSample {
  std::uint64_t bytes_written = 0;
  double elapsed_seconds = 0;
};

// Lets a background task of one session be stopped: the task looks at the flag after every wait.
struct TaskHandle {
  std::atomic<bool> aborted{false};
  void abort() { aborted = true; }
};

// The current session; at process start and after clearing: idle, every field empty, false or 0.
// Its public part is what RecorderSnapshot copies.
struct Session : RecorderSnapshot {
  std::optional<RecordingConfig> config;
  std::optional<RecordingEstimate> estimate;
  std::optional<std::filesystem::path> capture_path;
  std::optional<std::filesystem::path> destination;  // where the finish moves the capture (journalled first)
  std::optional<std::string> device_kind;            // "phone" or "tablet" for a device source
  std::optional<std::string> teleprompter_script;    // the script shown while recording
  std::optional<std::chrono::steady_clock::time_point> started_instant;
  std::optional<std::chrono::system_clock::time_point> started_wall;  // names the recording
  std::optional<BitrateSample> bitrate_sample;
  std::shared_ptr<TaskHandle> disk_guard;
  bool low_space_warned = false;
  // A full disk ends the session: its end is told with the free space then and the length kept.
  bool full_disk = false;
};

class Recorder {
 public:
  runtime::AsyncMutex& operation_lock() { return operation_lock_; }

  // Runs `fn` on the session with the short lock held.
  template <class F>
  decltype(auto) with_session(F&& fn) {
    std::lock_guard lock(mutex_);
    return fn(session_);
  }

  // What a session changed on the desktop, each undone once by whoever swaps it back first.
  std::atomic<bool> window_minimised{false};
  std::atomic<bool> desktop_icons_hidden{false};
  std::atomic<bool> teleprompter_shown{false};

  // Stands in for the file system's free-space figure where no small volume can be mounted
  // (tests); empty in the program.
  std::function<AppResult<std::uint64_t>()> free_space_probe;

  // Called by the finish after each step that changes what a crash would leave behind
  // ("destination journalled", "copied" between the copy and the removal of a move across
  // volumes, "moved", "tracks kept", "stored", "journalled", "announced"), so tests can stop it
  // there; empty in the program.
  std::function<void(std::string_view step)> finish_checkpoint;

 private:
  runtime::AsyncMutex operation_lock_;
  std::mutex mutex_;
  Session session_;
};

RecorderSnapshot snapshot_of(const Session& session);

// Back to the start-up values; the desktop flags live outside the session and are kept.
void clear_session(Session& session);

// Runs the transition on the current state and stores the new state when it is accepted.
AppResult<RecorderState> apply_transition(const Core& core, RecorderEvent event);

// From completed or failed back to idle (the session cleared); idle stays idle; any other state
// is refused with InvalidState "The recorder is {}.". Emits the state unless refused.
AppResult<RecorderSnapshot> acknowledge(const Core& core);

}  // namespace kovane::recorder

namespace kovane {

// A copy of the public part of the session, taken under the short lock.
recorder::RecorderSnapshot recorder_snapshot(const Core& core);

}  // namespace kovane
