#pragma once

// What the recording tests share: the driver's start request, the tone played
// into the null sink and what ffmpeg hears in a movie's sound.

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "native/capture/screen_support.h"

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

// The average loudness ffmpeg measures in one sound track, in dB; over `length` seconds from
// `from` when a length is given.
inline double meanVolume(const std::filesystem::path& file, int track, double from = 0, double length = 0) {
  const std::string window =
      length > 0 ? "atrim=start=" + std::to_string(from) + ":duration=" + std::to_string(length) + "," : "";
  const auto out = shell("ffmpeg -hide_banner -nostats -i '" + file.string() + "' -map 0:a:" + std::to_string(track) +
                         " -af " + window + "volumedetect -f null - 2>&1");
  std::smatch match;
  if (std::regex_search(out, match, std::regex(R"(mean_volume: (-?[0-9.]+|-inf) dB)"))) {
    return match[1] == "-inf" ? -200 : std::stod(match[1]);
  }
  return -200;
}

}  // namespace kovane::native::testing
