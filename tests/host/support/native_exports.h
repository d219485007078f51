#pragma once

// Real exports in host tests: the native layer's export events handed to a test core's export
// jobs, as the program's native event loop does (one at a time), and invokers that render or
// send chosen methods to the real layer.

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/core.h"
#include "export/native_events.h"
#include "host/core/recording_invoker.h"
#include "kovane_native.h"
#include "platform/native/events.h"
#include "platform/native/invoker.h"

namespace kovane::testing {

// "export_video" goes to the real native layer, which renders; every call is recorded.
class ExportingInvoker : public RecordingInvoker {
 public:
  AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json& params) const override {
    auto recorded = RecordingInvoker::invoke(method, params);
    if (method != "export_video") return recorded;
    return native::NativeLayer().invoke(method, params);
  }
};

// The named methods go to the real native layer; every call is recorded and the others are
// answered from the script.
class ForwardingInvoker : public RecordingInvoker {
 public:
  explicit ForwardingInvoker(std::set<std::string, std::less<>> real) : real_(std::move(real)) {}
  AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json& params) const override {
    auto recorded = RecordingInvoker::invoke(method, params);
    if (!real_.contains(method)) return recorded;
    return native::NativeLayer().invoke(method, params);
  }

 private:
  std::set<std::string, std::less<>> real_;
};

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
