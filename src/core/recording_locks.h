#pragma once

// One lock per library recording, so the passes that rewrite its file (automatic zooms, key
// labels) and the reads that must not see a file half replaced take turns. Rewrites still go
// through a temporary file and a rename.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/async_mutex.h"

namespace kovane {

class RecordingLocks {
 public:
  // Held until the guard is dropped; the lock of a recording nobody holds is forgotten.
  struct Guard {
    std::shared_ptr<runtime::AsyncMutex> mutex;
    runtime::AsyncMutex::Guard held;
  };

  runtime::Task<Guard> lock(std::string recording_id) {
    std::shared_ptr<runtime::AsyncMutex> mutex = mutex_for(recording_id);
    auto held = co_await mutex->lock();
    co_return Guard{std::move(mutex), std::move(held)};
  }

 private:
  std::shared_ptr<runtime::AsyncMutex> mutex_for(const std::string& id) {
    std::lock_guard lock(mutex_);
    std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = locks_[id];
    auto mutex = slot.lock();
    if (!mutex) {
      mutex = std::make_shared<runtime::AsyncMutex>();
      slot = mutex;
    }
    return mutex;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::weak_ptr<runtime::AsyncMutex>> locks_;
};

}  // namespace kovane
