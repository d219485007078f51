#pragma once

// Hands the real native layer's export events to a test core's export jobs, as the program's
// native event loop does, for tests that run real exports. One at a time.

#include <memory>
#include <mutex>

#include "core/core.h"
#include "export/native_events.h"
#include "kovane_native.h"
#include "platform/native/events.h"

namespace kovane::testing {

class NativeExportEvents {
 public:
  explicit NativeExportEvents(const CoreRef& core) {
    {
      std::lock_guard lock(mutex());
      target() = core;
    }
    kovane_native_set_event_handler(&deliver);
  }
  ~NativeExportEvents() {
    kovane_native_set_event_handler(nullptr);
    std::lock_guard lock(mutex());
    target().reset();
  }
  NativeExportEvents(const NativeExportEvents&) = delete;
  NativeExportEvents& operator=(const NativeExportEvents&) = delete;

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::weak_ptr<Core>& target() {
    static std::weak_ptr<Core> core;
    return core;
  }
  static void deliver(const char* text) {
    auto event = native::parse_native_event(text);
    if (!event) return;
    CoreRef core;
    {
      std::lock_guard lock(mutex());
      core = target().lock();
    }
    if (core) exports::handle_native_event(core, std::move(*event));
  }
};

}  // namespace kovane::testing
