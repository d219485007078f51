#pragma once

#include <string>

namespace kovane::native {

// The system's capabilities as the native layer reports them; all false until read.
struct SystemInfo {
  std::string os_version;
  std::string arch;
  bool supports_screen_capture_kit = false;
  bool supports_system_audio = false;
  bool supports_microphone_capture = false;
  bool supports_screenshot_manager = false;
  bool supports_hevc = false;
  bool supports_prores = false;
};

}  // namespace kovane::native
