#pragma once

// The process's one recorder, held in Core.recorder. Whole recorder operations (start, stop,
// pause, the handling of an interrupted capture) hold the operation lock across their awaits;
// the session record sits behind a short lock that is only taken to read or change a few fields
// and never across an await or a native call.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "recorder/snapshot.h"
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

// What later steps of a session read of the configuration it was started with.
struct SessionConfig {
  bool microphone = false;
  bool system_audio = false;
};

// The current session; at process start and after clearing: idle, every field empty, false or 0.
// Its public part is what RecorderSnapshot copies.
struct Session : RecorderSnapshot {
  std::optional<SessionConfig> config;
  std::optional<std::filesystem::path> capture_path;
  std::optional<BitrateSample> bitrate_sample;
};

// Recording or paused: the states in which a capture runs.
inline bool is_active(RecorderState state) {
  return state == RecorderState::Recording || state == RecorderState::Paused;
}

class Recorder {
 public:
  runtime::AsyncMutex& operation_lock() { return operation_lock_; }

  // Runs `fn` on the session with the short lock held.
  template <class F>
  decltype(auto) with_session(F&& fn) {
    std::lock_guard lock(mutex_);
    return fn(session_);
  }

  // Set when a recording's start minimised the main window, so that its end shows it again.
  std::atomic<bool> window_minimised{false};

 private:
  runtime::AsyncMutex operation_lock_;
  std::mutex mutex_;
  Session session_;
};

RecorderSnapshot snapshot_of(const Session& session);

}  // namespace kovane::recorder

namespace kovane {

// A copy of the public part of the session, taken under the short lock.
recorder::RecorderSnapshot recorder_snapshot(const Core& core);

}  // namespace kovane
