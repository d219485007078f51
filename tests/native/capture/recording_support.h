#pragma once

// What the recording tests share: their fixture, the driver's start request and the tone played
// into the null sink.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/database/temp_dir.h"
#include "native/capture/screen_support.h"
#include "native/media_probe.h"

namespace kovane::native::testing {

inline std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A test that records through the driver: skipped without the test script's sound server, with a
// folder of its own and the driver's log shown when it fails.
class RecordingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("KOVANE_TEST_SINK").empty()) GTEST_SKIP() << "needs the test script's sound server";
  }
  void TearDown() override {
    // What the recorder logged tells why a recording went wrong.
    if (HasFailure()) std::cerr << kovane::testing::read_bytes(log()) << "\n";
  }
  std::string log() const { return (dir / "driver.log").string(); }
  kovane::testing::TempDir dir;
};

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

// One pixel of the movie's first picture at or after `at`, as 0xRRGGBB.
inline std::uint32_t pixelAt(const std::filesystem::path& file, double at, int x, int y, int width) {
  const auto raw = shell("ffmpeg -hide_banner -loglevel error -ss " + std::to_string(at) + " -i '" + file.string() +
                         "' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
  const std::size_t index = (static_cast<std::size_t>(y) * width + x) * 3;
  if (raw.size() < index + 3) return 0xffffffff;
  return (std::uint32_t{static_cast<std::uint8_t>(raw[index])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(raw[index + 1])} << 8) | static_cast<std::uint8_t>(raw[index + 2]);
}

// A tone played into the null sink: the system sound, and what the test microphone hears. With a
// buffer of its own size (milliseconds) the null sink renders only that far ahead; a stream that
// starts recording its monitor gets nothing of what was rendered before, which with the player's
// default of two seconds is the first two seconds.
inline std::vector<std::string> tone(int bufferMilliseconds = 0) {
  std::vector<std::string> argv = {
      "ffmpeg", "-loglevel", "quiet", "-re", "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000", "-f", "pulse"};
  if (bufferMilliseconds > 0) argv.insert(argv.end(), {"-buffer_duration", std::to_string(bufferMilliseconds)});
  argv.insert(argv.end(), {"-device", env("KOVANE_TEST_SINK"), "kovane tone"});
  return argv;
}

}  // namespace kovane::native::testing
