// Placeholder until the bridge lands: every request fails with NotSupported.
#include <cstdlib>
#include <cstring>

#include "kovane_native.h"

extern "C" char* kovane_native_invoke(const char*) {
  static const char kReply[] =
      R"({"ok":false,"error":{"code":"NotSupported","message":"The native layer is not built yet."}})";
  char* out = static_cast<char*>(std::malloc(sizeof kReply));
  std::memcpy(out, kReply, sizeof kReply);
  return out;
}

extern "C" void kovane_native_free_string(char* reply) { std::free(reply); }

extern "C" void kovane_native_set_event_handler(KovaneNativeEventHandler) {}
