// The three C functions through which the host reaches the native layer. Nothing thrown inside
// ever crosses them.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "NativeBridge.h"
#include "bridge/EventEmitter.h"
#include "kovane_native.h"
#include "speech/TranscriptionService.h"

using kovane::native::ErrorCode;
using kovane::native::EventEmitter;
using kovane::native::NativeError;
namespace NativeBridge = kovane::native::NativeBridge;

namespace {

// A malloc'ed NUL-terminated copy; NULL when memory runs out.
char* copyForCaller(std::string_view text) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  return out;
}

}  // namespace

extern "C" char* kovane_native_invoke(const char* request_json) {
  try {
    if (request_json == nullptr) {
      return copyForCaller(NativeBridge::errorEnvelope(NativeError(ErrorCode::invalidRequest, "request_json is NULL")));
    }
    return copyForCaller(NativeBridge::handle(std::string_view(request_json)));
  } catch (...) {
    return copyForCaller(NativeBridge::kFallbackFailure);
  }
}

extern "C" void kovane_native_free_string(char* reply) {
  std::free(reply);
}

extern "C" void kovane_native_set_event_handler(KovaneNativeEventHandler handler) {
  EventEmitter::shared().setHandler(handler);
  // Leftover audio of an earlier run's speech recognition; nobody waits for this. The folder is
  // named here, so the job never reads the environment while others may change it.
  try {
    auto folder = kovane::native::TranscriptionService::speechFolder();
    if (!folder) return;
    std::thread([folder = std::move(*folder)] {
      kovane::native::TranscriptionService::removeLeftoverAudio(folder);
    }).detach();
  } catch (...) {
  }
}
