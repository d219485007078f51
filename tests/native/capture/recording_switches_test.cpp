// What a running recording does on request and on its own besides the pictures, through the
// native test driver on the private X server and sound server: the live switches, the keystroke
// track and the effects burnt into the pictures.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "host/database/temp_dir.h"
#include "native/capture/driver_process.h"
#include "native/capture/recording_support.h"
#include "native/capture/screen_support.h"
#include "native/media_probe.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::Child;
using testing::DriverProcess;
using testing::shell;

json effects(bool highlight, bool clicks, bool keystrokes, bool allKeys) {
  return {{"cursor_highlight", highlight}, {"click_effects", clicks},  {"magnifier", false},
          {"magnifier_zoom", 2.0},         {"keystrokes", keystrokes}, {"keystrokes_all_keys", allKeys}};
}

// Each decoded picture of a movie as RGB, in the order they were written.
std::vector<std::string> pictures(const std::filesystem::path& file, int width, int height) {
  const auto raw = shell("ffmpeg -hide_banner -loglevel error -i '" + file.string() +
                         "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
  const std::size_t size = static_cast<std::size_t>(width) * height * 3;
  std::vector<std::string> out;
  for (std::size_t at = 0; at + size <= raw.size(); at += size) out.push_back(raw.substr(at, size));
  return out;
}

struct Rgb {
  int r = 0, g = 0, b = 0;
};
Rgb pixel(const std::string& picture, int width, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
  return {static_cast<std::uint8_t>(picture[i]), static_cast<std::uint8_t>(picture[i + 1]),
          static_cast<std::uint8_t>(picture[i + 2])};
}

// Waits until the recording has written a picture made after `moment`; `zero` is when its start
// was asked for. A metrics tick runs on the thread that makes the pictures, so a picture counted
// after a tick whose recording time is past `moment` was made after it.
bool waitForPictureAfter(DriverProcess& driver, std::chrono::steady_clock::time_point zero,
                         std::chrono::steady_clock::time_point moment) {
  const double since = std::chrono::duration<double>(moment - zero).count();
  const auto deadline = std::chrono::steady_clock::now() + kovane::testing::scaled(60s);
  while (std::chrono::steady_clock::now() < deadline) {
    std::optional<std::uint64_t> counted;
    for (const auto& [at, metrics] : driver.eventsNamed("capture_metrics")) {
      const auto frames = metrics["frames_written"].get<std::uint64_t>();
      if (counted && frames > *counted) return true;
      // The recording's time is never ahead of the time since its start was asked for.
      if (!counted && metrics["elapsed_seconds"].get<double>() > since) counted = frames;
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

class RecordingExtras : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::env("KOVANE_TEST_SINK").empty()) GTEST_SKIP() << "needs the test script's sound server";
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << kovane::testing::read_bytes(log()) << "\n";
  }
  std::string log() const { return (dir / "driver.log").string(); }
  kovane::testing::TempDir dir;
};

TEST_F(RecordingExtras, TheSwitchesRefuseWhatTheRecordingCannotDo) {
  DriverProcess driver("", log());
  struct Case {
    const char* method;
    json params;
    json expected;  // the result, or the error's message
    bool error;
  };
  const Case idle[] = {
      {"set_microphone_muted", {{"muted", true}}, "No capture session is active", true},
      {"enable_microphone", {{"voice_processing", false}}, "No capture session is active", true},
      {"set_system_audio", {{"enabled", true}}, "No capture session is active", true},
      {"set_drawing", {{"active", true}}, "Drawing is available while recording", true},
      {"set_drawing", {{"active", false}}, {{"active", false}}, false},
      {"set_camera_overlay_visible", {{"visible", true}}, "No capture session is active", true},
  };
  const Case recording[] = {
      {"set_microphone_muted", {{"muted", true}}, "This recording was started without the microphone", true},
      {"set_system_audio", {{"enabled", false}}, {{"enabled", false}}, false},
      {"set_camera_overlay_visible",
       {{"visible", true}},
       "This recording was started without the webcam overlay",
       true},
      {"enable_microphone",
       {{"microphone_id", "no-such-mic"}, {"voice_processing", false}},
       "The selected microphone is not available",
       true},
      {"set_drawing", {{"active", false}}, {{"active", false}}, false},
  };
  auto check = [&](const Case& c) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
    const auto reply = driver.call(c.method, c.params);
    if (c.error) {
      EXPECT_EQ(reply["error"]["message"], c.expected) << reply;
    } else {
      EXPECT_EQ(reply["result"], c.expected) << reply;
    }
  };
  for (const auto& c : idle) check(c);
  ASSERT_TRUE(
      driver.call("start_capture", testing::startParams("switch-0", dir / "s.mp4", testing::displaySource()))["ok"]);
  for (const auto& c : recording) check(c);
  // A movie is only kept with a picture in it.
  ASSERT_TRUE(driver.waitForFramesWritten(1));
  const auto stopped = driver.call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;
}

// One recording that starts silent; the microphone and system sound are switched on, muted and
// switched off while it runs, and the recording's sound holds the tone exactly while one was on
// (the test's microphone hears what the system sound plays: which of them is on shows in the
// metrics, each phase waiting until its sounds are heard there).
TEST_F(RecordingExtras, SoundSwitchedOnMutedAndOffMidRecordingIsInTheTracks) {
  Child sound(testing::tone());
  DriverProcess driver("", log());
  const auto output = dir / "switches.mp4";
  ASSERT_TRUE(driver.call("start_capture", testing::startParams("switch-1", output, testing::displaySource()))["ok"]);
  // The movie starts with the first picture, right after the start's reply; each switch takes
  // effect between its request and its reply, which a loaded machine may take a while to give,
  // except that a sound switched on is heard once the sound server hands over its first blocks
  // (up to a second or two later here): that phase starts once the metrics hear it.
  const auto zero = std::chrono::steady_clock::now();
  auto now = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - zero).count(); };
  struct Phase {
    double from = 0;
    double to = 0;
    bool microphone = false;
    bool system = false;
  };
  std::vector<Phase> phases{{0, 0, false, false}};
  auto heard = [&](bool microphone, bool system) {
    for (int tick = 0; tick < 10; ++tick) {
      const auto metrics = driver.waitEvent("capture_metrics", 2s);
      if (!metrics) continue;
      const auto loud = [&](const char* key) {
        return (*metrics)[key].is_number() && (*metrics)[key].get<double>() > -40;
      };
      if ((!microphone || loud("microphone_level_db")) && (!system || loud("system_audio_level_db"))) return;
    }
  };
  auto next = [&](bool microphone, bool system, const std::function<void()>& calls) {
    std::this_thread::sleep_for(2s);
    phases.back().to = now();
    calls();
    heard(microphone, system);
    phases.push_back({now(), 0, microphone, system});
  };
  const json microphone = {{"microphone_id", testing::env("KOVANE_TEST_MICROPHONE")}, {"voice_processing", false}};
  next(true, true, [&] {
    EXPECT_EQ(driver.call("enable_microphone", microphone)["result"], (json{{"muted", false}}));
    EXPECT_EQ(driver.call("set_system_audio", {{"enabled", true}})["result"], (json{{"enabled", true}}));
  });
  next(false, false, [&] {
    EXPECT_EQ(driver.call("set_microphone_muted", {{"muted", true}})["result"], (json{{"muted", true}}));
    EXPECT_EQ(driver.call("set_system_audio", {{"enabled", false}})["result"], (json{{"enabled", false}}));
  });
  next(true, false, [&] {
    // The microphone is on already: this only unmutes it.
    EXPECT_EQ(driver.call("enable_microphone", microphone)["result"], (json{{"muted", false}}));
  });
  std::this_thread::sleep_for(2s);
  phases.back().to = now();
  const auto stopped = driver.call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;
  EXPECT_TRUE(stopped["result"]["has_microphone"]);
  EXPECT_TRUE(stopped["result"]["has_system_audio"]);

  for (const auto& p : phases) {
    // The middle of each phase, clear of the moments the switches took effect.
    const double from = p.from + 0.3;
    const double length = std::min(1.0, p.to - 0.3 - from);
    SCOPED_TRACE(std::to_string(from) + " s for " + std::to_string(length) + " s");
    ASSERT_GT(length, 0.3);
    const double mixed = testing::meanVolume(output, 0, from, length);
    // Loud while a sound is switched on, digital silence otherwise.
    const bool on = p.microphone || p.system;
    EXPECT_EQ(mixed > -40, on) << mixed;
    EXPECT_EQ(mixed < -80, !on) << mixed;
  }
}

// Keys typed on the desktop reach the keystroke track as labels on the movie's time axis; a
// file already at the track's path is left as it is and the recording goes on.
TEST_F(RecordingExtras, TypedKeysReachTheKeystrokeTrackWhichIsAlwaysANewFile) {
  const auto fresh = dir / "keys.jsonl";
  const auto existing = dir / "someone-elses.jsonl";
  std::ofstream(existing) << "keep\n";
  for (const auto& track : {fresh, existing}) {
    SCOPED_TRACE(track.filename().string());
    DriverProcess driver("", log());
    auto params = testing::startParams("keys-1", dir / (track.stem().string() + ".mp4"), testing::displaySource());
    params["effects"] = effects(false, false, true, true);
    params["keystroke_track_path"] = track.string();
    // The movie's first picture may be taken before the start's reply arrives: time from the ask.
    const auto zero = std::chrono::steady_clock::now();
    ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
    std::this_thread::sleep_for(1500ms);
    shell("xdotool type --delay 50 hello");
    const double typedTo = std::chrono::duration<double>(std::chrono::steady_clock::now() - zero).count();
    std::this_thread::sleep_for(800ms);
    shell("xdotool key ctrl+c");
    std::this_thread::sleep_for(300ms);
    shell("xdotool key Return");
    std::this_thread::sleep_for(500ms);
    const auto stopped = driver.call("stop_capture");
    ASSERT_TRUE(stopped["ok"]) << stopped;
    if (track == existing) {
      EXPECT_EQ(kovane::testing::read_bytes(existing), "keep\n");
      continue;
    }
    struct stat info {};
    ASSERT_EQ(stat(track.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::vector<json> lines;
    std::istringstream text(kovane::testing::read_bytes(track));
    for (std::string line; std::getline(text, line);) lines.push_back(json::parse(line));
    std::vector<std::string> labels;
    for (const auto& line : lines) labels.push_back(line["k"]);
    EXPECT_EQ(labels, (std::vector<std::string>{"H", "HE", "HEL", "HELL", "HELLO", "Ctrl+C", "↩"}));
    ASSERT_EQ(lines.size(), 7u);
    // The typed run is one label growing under one id; times rise from the first picture's.
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i]["id"], i < 5 ? 0 : i - 4) << i;
      if (i > 0) {
        EXPECT_GE(lines[i]["t"].get<double>(), lines[i - 1]["t"].get<double>());
      }
    }
    // The movie starts after the start was asked for, so a key's movie time is at most the time
    // since the ask; how late its first picture came depends on the machine's load.
    EXPECT_GE(lines[0]["t"].get<double>(), 0.0);
    EXPECT_LE(lines[0]["t"].get<double>(), typedTo);
    EXPECT_LE(lines.back()["t"].get<double>(), stopped["result"]["duration_seconds"].get<double>());
  }
}

// A black area recorded at its own size: the pointer's yellow highlight, a white ring after a
// click that is gone half a second later, and a key label drawn into the pictures when there is
// no keystroke track. A still screen keeps sending pictures so that all of it moves.
TEST_F(RecordingExtras, EffectsAreBurntIntoThePicturesAndMoveOnAStillScreen) {
  Child black(testing::colourWindow("kovane black", "black", 0, 0, 1920, 1080));
  ASSERT_TRUE(testing::waitForWindow("kovane black"));
  shell("xdotool mousemove 960 540");
  DriverProcess driver("", log());
  const auto output = dir / "effects.mp4";
  const int width = 320;
  const int height = 240;
  json area = {{"type", "area"},
               {"display_id", testing::mainDisplay()},
               {"rect", {{"x", 800}, {"y", 420}, {"width", width}, {"height", height}}}};
  auto params = testing::startParams("fx-1", output, area);
  params["video"]["width"] = width;
  params["video"]["height"] = height;
  params["cursor"] = {{"show_cursor", false}};
  params["effects"] = effects(true, true, true, false);
  const auto zero = std::chrono::steady_clock::now();
  ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
  // A few pictures come before the click.
  ASSERT_TRUE(driver.waitForFramesWritten(8));
  // The pointer's buttons are read with each picture: the button is held until one was made.
  shell("xdotool mousedown 1");
  EXPECT_TRUE(waitForPictureAfter(driver, zero, std::chrono::steady_clock::now()));
  shell("xdotool mouseup 1");
  // The ring lasts half a second: long gone when the key comes.
  std::this_thread::sleep_for(1500ms);
  shell("xdotool key ctrl+c");
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(waitForPictureAfter(driver, zero, std::chrono::steady_clock::now()));
  // Nothing on the screen changes, yet the pictures keep coming.
  EXPECT_TRUE(driver.waitForFramesWritten(21));
  const auto stopped = driver.call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;
  EXPECT_GT(stopped["result"]["frames_written"].get<int>(), 20);

  const auto all = pictures(output, width, height);
  ASSERT_GT(all.size(), 20u);
  const int cx = width / 2;
  const int cy = height / 2;
  // The ring is white (blue as strong as red); the highlight is yellow (hardly any blue).
  auto ringShows = [&](const std::string& p) {
    for (int y = 0; y < height; y += 1) {
      for (int x = 0; x < width; x += 1) {
        const double d = std::hypot(x - cx, y - cy);
        if (d > 12 && d < 48 && pixel(p, width, x, y).b > 120) return true;
      }
    }
    return false;
  };
  auto labelShows = [&](const std::string& p) {
    for (int y = height * 3 / 4; y < height; ++y) {
      for (int x = width / 4; x < width * 3 / 4; ++x) {
        if (pixel(p, width, x, y).b > 120) return true;
      }
    }
    return false;
  };
  // The effects start just after the first picture; a few pictures in, the click is still ahead.
  const auto& before = all[5];
  const Rgb highlight = pixel(before, width, cx + 8, cy);
  EXPECT_GT(highlight.r, 40);
  EXPECT_GT(highlight.g, 30);
  EXPECT_LT(highlight.b, 30);
  EXPECT_LT(pixel(before, width, 10, 10).r, 20);  // outside the highlight: the black screen
  EXPECT_FALSE(ringShows(before));
  EXPECT_FALSE(labelShows(before));
  std::size_t ring = 0;
  std::size_t label = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (ring == 0 && ringShows(all[i])) ring = i;
    if (label == 0 && labelShows(all[i])) label = i;
  }
  EXPECT_GT(ring, 0u);
  EXPECT_GT(label, ring);
  // Between the ring and the label lie 1.5 s: the ring was gone before the label came.
  EXPECT_FALSE(ringShows(all[label]));
}

}  // namespace
}  // namespace kovane::native
