// Feeds arbitrary bytes to kovane_native_invoke: every input must come back as one well-formed
// reply ({"ok": true|false, ...}) without crashing, leaking or tripping a sanitizer.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "kovane_native.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Keep the methods that touch the desktop away from the real session: launch at login writes
  // into a scratch configuration folder, and no display or sound server is reachable.
  const auto scratch = std::filesystem::temp_directory_path() / "kovane-native-fuzz";
  std::filesystem::create_directories(scratch);
  setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
  setenv("DISPLAY", ":-1", 1);
  setenv("PULSE_SERVER", (scratch / "no-sound-server").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The C interface reads up to the first NUL, as a C caller's string would end there.
  const std::string request(reinterpret_cast<const char*>(data), size);
  char* reply = kovane_native_invoke(request.c_str());
  if (reply == nullptr) std::abort();
  const auto parsed = nlohmann::json::parse(reply, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("ok") || !parsed["ok"].is_boolean()) {
    std::abort();
  }
  if (!parsed["ok"].get<bool>()) {
    const auto& error = parsed["error"];
    if (!error["code"].is_string() || !error["message"].is_string()) std::abort();
  }
  kovane_native_free_string(reply);
  return 0;
}
