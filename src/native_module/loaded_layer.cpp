#include "native_module/loaded_layer.h"

#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "kovane_native.h"
#include "logging/log.h"
#include "native_module/embedded_image.h"
#include "platform/native/shared_object_image.h"
#include "shell/startup_trace.h"

namespace kovane::native_module {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::platform::native";

struct Entries {
  decltype(&kovane_native_invoke) invoke = nullptr;
  decltype(&kovane_native_free_string) free_string = nullptr;
  decltype(&kovane_native_set_event_handler) set_event_handler = nullptr;
};

// Every library the layer needs, one dlopen each, leaves first. Loading all of them in the layer's
// own dlopen held the loader's lock for a tenth of a second, and each thread the web view started
// meanwhile waited for it (a new thread's storage is set up under that lock), holding back its
// page. A library that fails here is named by the layer's own dlopen below.
void load_libraries_one_at_a_time() {
  std::string_view order = embedded_library_order();
  while (!order.empty()) {
    const auto end = order.find('\n');
    const std::string name(order.substr(0, end));
    order.remove_prefix(end == std::string_view::npos ? order.size() : end + 1);
    if (name.empty()) continue;
    ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);  // kept for the life of the process, as the layer's
    std::this_thread::yield();
  }
}

std::expected<Entries, std::string> load_entries() {
  load_libraries_one_at_a_time();
  auto handle = native::open_shared_object_image(embedded_image(), "kovane-native");
  if (!handle) return std::unexpected(handle.error());
  Entries entries;
  entries.invoke = reinterpret_cast<decltype(entries.invoke)>(::dlsym(*handle, "kovane_native_invoke"));
  entries.free_string = reinterpret_cast<decltype(entries.free_string)>(::dlsym(*handle, "kovane_native_free_string"));
  entries.set_event_handler =
      reinterpret_cast<decltype(entries.set_event_handler)>(::dlsym(*handle, "kovane_native_set_event_handler"));
  if (!entries.invoke || !entries.free_string || !entries.set_event_handler) {
    return std::unexpected(std::string("the layer lacks one of its functions"));
  }
  return entries;
}

class Layer {
 public:
  void start() {
    std::call_once(started_, [this] { std::thread([this] { load(); }).detach(); });
  }

  // The entries, once the layer is there; empty ones (and `failure` set) when it could not be loaded.
  Entries wait(std::string& failure) {
    start();
    std::unique_lock lock(mutex_);
    loaded_.wait(lock, [this] { return done_; });
    failure = failure_;
    return entries_;
  }

  void set_event_handler(KovaneNativeEventHandler handler) {
    std::lock_guard lock(mutex_);
    handler_ = handler;
    handler_given_ = true;
    if (done_ && entries_.set_event_handler) entries_.set_event_handler(handler);
  }

 private:
  void load() {
    auto entries = load_entries();
    if (!entries) log::error(kTarget, "the native layer could not be loaded: {}", entries.error());
    shell::startup_mark("native layer loaded");
    std::lock_guard lock(mutex_);
    if (entries) {
      entries_ = *entries;
      if (handler_given_) entries_.set_event_handler(handler_);
    } else {
      failure_ = entries.error();
    }
    done_ = true;
    loaded_.notify_all();
  }

  std::once_flag started_;
  std::mutex mutex_;
  std::condition_variable loaded_;
  bool done_ = false;
  Entries entries_;
  std::string failure_;
  KovaneNativeEventHandler handler_ = nullptr;
  bool handler_given_ = false;
};

// Never destroyed: a call may still come from another thread while the process exits.
Layer& layer() {
  static Layer* instance = new Layer();
  return *instance;
}

char* copy_for_caller(const std::string& text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

}  // namespace

void start_loading() {
  layer().start();
}

}  // namespace kovane::native_module

using kovane::native_module::layer;

extern "C" char* kovane_native_invoke(const char* request_json) {
  std::string failure;
  const auto entries = layer().wait(failure);
  if (entries.invoke) return entries.invoke(request_json);
  const nlohmann::json reply = {
      {"ok", false},
      {"error",
       {{"code", "Internal"}, {"message", "The native capture layer could not be loaded (" + failure + ")."}}}};
  return kovane::native_module::copy_for_caller(reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

extern "C" void kovane_native_free_string(char* reply) {
  std::string failure;
  const auto entries = layer().wait(failure);
  if (entries.free_string) {
    entries.free_string(reply);
  } else {
    std::free(reply);
  }
}

extern "C" void kovane_native_set_event_handler(KovaneNativeEventHandler handler) {
  layer().set_event_handler(handler);
}
