#pragma once

// What the recording tests share: the driver's start request and the tone played into the null
// sink.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/capture/screen_support.h"
#include "native/media_probe.h"

namespace kovane::native::testing {

inline std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

inline nlohmann::json startParams(const std::string& session, const std::filesystem::path& output,
                                  const nlohmann::json& source) {
  return {{"session_id", session},
          {"output_path", output.string()},
          {"container", "mp4"},
          {"source", source},
          {"video", {{"width", 640}, {"height", 360}, {"fps", 30}, {"codec", "h264"}, {"bitrate", 2'000'000}}},
          {"audio", {{"system_audio", false}, {"microphone", false}}}};
}

inline nlohmann::json displaySource() {
  return {{"type", "display"}, {"display_id", mainDisplay()}};
}

// A tone played into the null sink: the system sound, and what the test microphone hears.
inline std::vector<std::string> tone() {
  return {"ffmpeg",     "-loglevel", "quiet",   "-re",
          "-f",         "lavfi",     "-i",      "sine=f=440:sample_rate=48000",
          "-f",         "pulse",     "-device", env("KOVANE_TEST_SINK"),
          "kovane tone"};
}

}  // namespace kovane::native::testing
