#include "lib/native_module.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "logging/log.h"
#include "platform/native/c_api.h"
#include "shell/main_thread.h"
#include "shell/startup_trace.h"

namespace kovane {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::native_module";
constexpr const char* kModuleName = "kovane-native.so";

struct Loaded {
  native::CApi api;
};

std::once_flag loading;
std::promise<Loaded> loaded_promise;
std::shared_future<Loaded> loaded = loaded_promise.get_future().share();
KovaneNativeEventHandler event_handler = nullptr;
// Set before the loading is handed to the main loop; a call before that loads the layer itself.
std::atomic<bool> scheduled = false;
std::string load_failure;

// Beside the program in its build folder; under lib/kovane-capture of the prefix where installed.
std::filesystem::path module_path() {
  std::error_code ec;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return kModuleName;
  const auto beside = program.parent_path() / kModuleName;
  if (std::filesystem::exists(beside, ec)) return beside;
  return program.parent_path().parent_path() / "lib" / "kovane-capture" / kModuleName;
}

// Without the layer every request is answered with an error reply that says why.
char* invoke_without_layer(const char*) {
  const std::string reply =
      nlohmann::json{{"ok", false},
                     {"error",
                      {{"code", "Internal"},
                       {"message", "The media layer of kovane capture could not be loaded: " + load_failure}}}}
          .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return ::strdup(reply.c_str());
}
void free_without_layer(char* reply) {
  std::free(reply);
}
void no_event_handler(KovaneNativeEventHandler) {}

Loaded load() {
  const auto path = module_path();
  // Every symbol resolved here, on the loading thread, rather than on first use by a caller.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  Loaded result;
  if (module) {
    result.api.invoke = reinterpret_cast<char* (*)(const char*)>(::dlsym(module, "kovane_native_invoke"));
    result.api.free_string = reinterpret_cast<void (*)(char*)>(::dlsym(module, "kovane_native_free_string"));
    result.api.set_event_handler =
        reinterpret_cast<void (*)(KovaneNativeEventHandler)>(::dlsym(module, "kovane_native_set_event_handler"));
  }
  if (!result.api.invoke || !result.api.free_string || !result.api.set_event_handler) {
    const char* reason = ::dlerror();
    load_failure = reason ? reason : path.string() + " lacks the layer's functions";
    log::error(kTarget, "the native layer could not be loaded: {}", load_failure);
    return Loaded{native::CApi{&invoke_without_layer, &free_without_layer, &no_event_handler}};
  }
  result.api.set_event_handler(event_handler);
  shell::startup_mark("native layer loaded");
  return result;
}

void load_once() {
  std::call_once(loading, [] { loaded_promise.set_value(load()); });
}

}  // namespace

void load_native_module_when_idle(KovaneNativeEventHandler handler) {
  event_handler = handler;
  scheduled = true;
  shell::when_main_loop_idle([] {
    // Nothing waits for this thread itself: callers wait for the layer in c_api(), and the process
    // ends without joining it (it holds no resource once the module is in place).
    std::thread(load_once).detach();
  });
}

namespace native {

const CApi& c_api() {
  // The main thread never waits for an idle turn of its own loop: it loads the layer itself.
  if (!scheduled || shell::on_main_thread()) load_once();
  return loaded.get().api;
}

}  // namespace native
}  // namespace kovane
