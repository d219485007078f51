#pragma once

#include <string>

namespace kovane::native {

// The system's capabilities as the native layer reports them; all false until read.
struct SystemInfo {
  std::string os_version;
  // How people name the system, for the About screen; the version alone reads as "12.0.0".
  std::string os_name;
  std::string arch;
  bool supports_screen_capture_kit = false;
  bool supports_system_audio = false;
  bool supports_microphone_capture = false;
  bool supports_screenshot_manager = false;
  bool supports_hevc = false;
  bool supports_prores = false;
};

}  // namespace kovane::native
