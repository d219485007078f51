// Whole recordings through the native test driver, on the private X server and sound server:
// what the movie holds, the pause, the metrics, the cursor track, interruptions, a killed
// recorder and the program's own windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "capture/CursorTrack.h"
#include "host/database/temp_dir.h"
#include "native/capture/driver_process.h"
#include "native/capture/recording_support.h"
#include "native/capture/screen_support.h"
#include "native/media_probe.h"
#include "platform/ffmpeg/IndexInPlace.h"
#include "platform/x11/Monitors.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::awaitRecorded;
using testing::Child;
using testing::displaySource;
using testing::DriverProcess;
using testing::env;
using testing::mainDisplay;
using testing::meanVolume;
using testing::pixelAt;
using testing::shell;
using testing::startParams;

using Recording = testing::RecordingFixture;

// Where the last packet of one kind of stream ("v" or "a") of a movie ends, in seconds.
double streamSeconds(const std::filesystem::path& file, const std::string& kind) {
  const auto out = shell("ffprobe -v error -select_streams " + kind +
                         " -show_entries packet=pts_time,duration_time -of csv=p=0 '" + file.string() + "'");
  std::istringstream lines(out);
  double end = 0;
  for (std::string line; std::getline(lines, line);) {
    // A packet whose length the file does not tell ("N/A") ends where it starts.
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    const double start = std::strtod(line.c_str(), nullptr);
    end = std::max(end, start + std::strtod(line.c_str() + comma + 1, nullptr));
  }
  return end;
}

// How far a recording has got: its own clock now, and where that clock stood when the status
// first showed it running (the first picture had reached the encoder) and when the file first grew
// past its header (the first fragment was written). A loaded machine grabs, encodes and writes
// its first picture late; what the file holds trails the clock by about as much from then on.
struct Progress {
  double elapsed = 0;
  double taken = 0;
  double written = 0;
};

// Follows the recording until `done` holds; elapsed 0 when it stops moving for a minute of an
// idle machine.
Progress awaitProgress(DriverProcess& driver, const std::filesystem::path& file,
                       const std::function<bool(const Progress&)>& done) {
  std::error_code ec;
  const auto header = std::filesystem::file_size(file, ec);
  Progress progress;
  const auto deadline = std::chrono::steady_clock::now() + kovane::testing::scaled(60s);
  while (std::chrono::steady_clock::now() < deadline) {
    progress.elapsed = driver.call("capture_status")["result"].value("elapsed_seconds", 0.0);
    if (progress.taken == 0) progress.taken = progress.elapsed;
    if (progress.written == 0 && progress.elapsed > 0 && std::filesystem::file_size(file, ec) > header && !ec) {
      progress.written = progress.elapsed;
    }
    if (progress.elapsed > 0 && done(progress)) return progress;
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

// Whether the tone reaches the sound server's monitor: its test microphone hears it. A player's
// first sound reaches a monitor late on a loaded machine.
bool awaitToneHeard(DriverProcess& driver) {
  if (!driver.call("start_microphone_monitor", {{"microphone_id", env("KOVANE_TEST_MICROPHONE")}})["ok"]) return false;
  bool heard = false;
  const auto deadline = std::chrono::steady_clock::now() + kovane::testing::scaled(60s);
  while (!heard && std::chrono::steady_clock::now() < deadline) {
    const auto level = driver.waitEvent("microphone_level", 1s);
    heard = level && (*level)["level_db"].get<double>() > -40;
  }
  driver.call("stop_microphone_monitor");
  return heard;
}

TEST_F(Recording, ADisplayWithBothSoundsLosesItsPauseAndMatchesItsResult) {
  Child moving(testing::colourWindow("kovane moving", "", 0, 0, 640, 360));
  ASSERT_TRUE(testing::waitForWindow("kovane moving"));
  Child sound(testing::tone());
  DriverProcess driver("", log());
  const auto output = dir / "capture.mp4";
  auto params = startParams("pause-1", output, displaySource());
  params["audio"] = {{"system_audio", true}, {"microphone", true}, {"microphone_id", env("KOVANE_TEST_MICROPHONE")}};
  // The recorded time lies between what the calls' sending and answering allow, which a loaded
  // machine stretches; the pause of 2.5 s is well outside either bound.
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  const auto startSent = Clock::now();
  const auto started = driver.call("start_capture", params);
  const auto startAnswered = Clock::now();
  ASSERT_TRUE(started["ok"]) << started;
  EXPECT_EQ(started["result"], (json{{"width", 640}, {"height", 360}, {"started", true}}));
  // One recording at a time, whatever the second request asks for.
  EXPECT_EQ(driver.call("start_capture", startParams("", dir / "second.mp4", displaySource()))["error"]["message"],
            "A capture session is already active");

  std::this_thread::sleep_for(2s);
  const auto pauseSent = Clock::now();
  ASSERT_EQ(driver.call("pause_capture")["result"], nullptr);
  const auto pauseAnswered = Clock::now();
  EXPECT_EQ(driver.call("pause_capture")["error"]["message"], "Capture is already paused");
  const auto paused = driver.call("capture_status")["result"];
  EXPECT_EQ(paused["state"], "paused");
  EXPECT_EQ(paused["session_id"], "pause-1");
  std::this_thread::sleep_for(2500ms);
  EXPECT_EQ(driver.call("capture_status")["result"]["elapsed_seconds"], paused["elapsed_seconds"]);
  const auto resumeSent = Clock::now();
  ASSERT_EQ(driver.call("resume_capture")["result"], nullptr);
  const auto resumeAnswered = Clock::now();
  EXPECT_EQ(driver.call("resume_capture")["error"]["message"], "Capture is not paused");
  std::this_thread::sleep_for(2s);
  const auto stopSent = Clock::now();
  const auto stopped = driver.call("stop_capture");
  const auto stopAnswered = Clock::now();
  ASSERT_TRUE(stopped["ok"]) << stopped;
  const auto& result = stopped["result"];
  EXPECT_EQ(driver.call("stop_capture")["error"]["message"], "No capture session is active");

  // The pause is cut out: about four seconds of the six and a half.
  const double duration = result["duration_seconds"];
  EXPECT_GE(duration, seconds(pauseSent - startAnswered) + seconds(stopSent - resumeAnswered) - 1.0);
  EXPECT_LE(duration, seconds(pauseAnswered - startSent) + seconds(stopAnswered - resumeSent) + 0.3);
  EXPECT_TRUE(result["has_system_audio"]);
  EXPECT_TRUE(result["has_microphone"]);
  EXPECT_EQ(result["codec"], "h264");
  EXPECT_EQ(result["file_size"], std::filesystem::file_size(output));

  const auto probe = testing::probeMedia(output.string());
  ASSERT_FALSE(probe.is_null());
  EXPECT_NEAR(testing::probedDuration(probe), duration, 0.1);
  const auto& video = probe["streams"][0];
  EXPECT_EQ(video["codec_name"], "h264");
  EXPECT_EQ(video["profile"], "High");
  EXPECT_EQ(video["width"], 640);
  EXPECT_EQ(video["height"], 360);
  EXPECT_EQ(video["avg_frame_rate"] != "0/0", true);
  EXPECT_EQ(std::stoull(video["nb_frames"].get<std::string>()), result["frames_written"].get<std::uint64_t>());
  // Both sounds mixed into the one track: the tone is there, never clipping although the
  // microphone hears what the system sound plays, and it runs as long as the pictures.
  ASSERT_EQ(probe["streams"].size(), 2u);
  const auto& audio = probe["streams"][1];
  EXPECT_EQ(audio["codec_name"], "aac");
  EXPECT_EQ(audio["sample_rate"], "48000");
  EXPECT_EQ(audio["channels"], 2);
  EXPECT_GT(meanVolume(output, 0), -40);
  EXPECT_LT(testing::maxVolume(output, 0), 0.0);
  EXPECT_NEAR(std::stod(audio["duration"].get<std::string>()), duration, 0.5);

  // Metrics once a second while the session runs, counted against what the calls' own times allow
  // (a busy machine delivers them in bursts, but none is lost); while paused the elapsed time
  // stands still and nothing is written.
  const auto metrics = driver.eventsNamed("capture_metrics");
  ASSERT_GE(metrics.size(), 5u);
  EXPECT_GE(static_cast<double>(metrics.size()), seconds(stopSent - startAnswered) - 2);
  EXPECT_LE(static_cast<double>(metrics.size()), seconds(stopAnswered - startSent) + 1);
  for (const auto& [at, event] : metrics) EXPECT_EQ(event["session_id"], "pause-1");
  bool frozen = false;
  for (std::size_t i = 1; i < metrics.size(); ++i) {
    const auto& a = metrics[i - 1].second;
    const auto& b = metrics[i].second;
    if (a["elapsed_seconds"] == b["elapsed_seconds"] && b["fps"] == 0.0 && a["frames_written"] == b["frames_written"]) {
      frozen = true;
      EXPECT_GT(b["system_audio_level_db"].get<double>(), -60);  // levels still move while paused
    }
  }
  EXPECT_TRUE(frozen) << "no metrics tick fell inside the pause";
}

TEST_F(Recording, TheFrameRateCountsThePicturesTheScreenGave) {
  // A still screen gives no pictures: its last one is written again four times a second, so that
  // the file keeps up, and none of those is a new one. A moving picture gives its own rate.
  constexpr int kRate = 10;
  struct Case {
    const char* name;
    bool moving;
  };
  const Case cases[] = {{"a still screen", false}, {"a picture that moves 10 times a second", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Child> window;
    if (c.moving) {
      window.emplace(testing::colourWindow("kovane rate", "", 0, 0, 320, 240, kRate));
      ASSERT_TRUE(testing::waitForWindow("kovane rate"));
    }
    DriverProcess driver("", log());
    ASSERT_TRUE(driver.call(
        "start_capture", startParams("rate-1", dir / (c.moving ? "moving.mp4" : "still.mp4"), displaySource()))["ok"]);
    // Five reports after the first, which holds the first picture.
    ASSERT_TRUE(kovane::testing::wait_until([&] { return driver.eventsNamed("capture_metrics").size() >= 6; }, 30s));
    ASSERT_TRUE(driver.call("stop_capture")["ok"]);
    auto metrics = driver.eventsNamed("capture_metrics");
    metrics.erase(metrics.begin());
    std::vector<double> rates;
    for (const auto& [at, event] : metrics) rates.push_back(event["fps"].get<double>());
    std::sort(rates.begin(), rates.end());
    const double median = rates[rates.size() / 2];
    const auto written = [&](std::size_t i) { return metrics[i].second["frames_written"].get<std::uint64_t>(); };
    if (c.moving) {
      // A loaded machine may show fewer of the window's pictures, never more.
      EXPECT_GT(median, kRate / 3.0);
      EXPECT_LT(median, kRate * 1.3);
    } else {
      EXPECT_EQ(rates.back(), 0.0);
      // The repeats are still written.
      EXPECT_GE(written(metrics.size() - 1) - written(0), 4 * (metrics.size() - 1) / 2);
    }
  }
}

TEST_F(Recording, TheCursorTrackFollowsThePointerAndItsButtons) {
  DriverProcess driver("", log());
  shell("xdotool mousemove 10 10");
  const auto track = dir / "cursor.jsonl";
  auto params = startParams("cursor-1", dir / "cursor.mp4", displaySource());
  params["cursor_track_path"] = track.string();
  ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
  for (int step = 0; step < 10; ++step) {
    shell("xdotool mousemove " + std::to_string(100 + step * 50) + " 200");
    std::this_thread::sleep_for(100ms);
  }
  shell("xdotool mousedown 1");
  std::this_thread::sleep_for(300ms);
  shell("xdotool mousemove 700 300");
  std::this_thread::sleep_for(200ms);
  shell("xdotool mouseup 1");
  std::this_thread::sleep_for(300ms);
  shell("xdotool mousemove 800 300");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(driver.call("stop_capture")["ok"]);

  const auto text = kovane::testing::read_bytes(track);
  ASSERT_FALSE(text.empty());
  ASSERT_EQ(text.back(), '\n');
  const std::regex format(
      R"re(\{"t":-?[0-9.]+,"x":[0-9.]+,"y":[0-9.]+,"c":"[a-z-]+"(,"s":[0-9.]+)?(,"down":"(left|right|other)")?(,"up":"(left|right|other)")?\})re");
  std::size_t start = 0;
  double last = -1;
  int downs = 0;
  int ups = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    const auto line = text.substr(start, end - start);
    start = end + 1;
    SCOPED_TRACE(line);
    EXPECT_TRUE(std::regex_match(line, format));
    const auto sample = capture::CursorSample::fromLine(line);
    ASSERT_TRUE(sample);
    if (last < 0) {
      EXPECT_EQ(sample->t, 0);
    }
    EXPECT_GE(sample->t, last);
    last = sample->t;
    EXPECT_GE(sample->x, 0);
    EXPECT_LE(sample->x, 1);
    if (sample->down == "left") ++downs;
    if (sample->up == "left") {
      EXPECT_EQ(downs, 1);
      ++ups;
    }
  }
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(ups, 1);
}

TEST_F(Recording, AClosedWindowEndsItsRecordingAndParksAPlayableResult) {
  auto window = std::make_unique<Child>(testing::colourWindow("kovane closing", "", 200, 200, 320, 240));
  const auto target = testing::waitForWindow("kovane closing");
  ASSERT_TRUE(target);
  DriverProcess driver("", log());
  const auto output = dir / "window.mp4";
  ASSERT_TRUE(driver.call("start_capture",
                          startParams("window-1", output, {{"type", "window"}, {"window_id", target->client}}))["ok"]);
  std::this_thread::sleep_for(2s);
  window.reset();
  const auto interrupted = driver.waitEvent("capture_interrupted", 15s);
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(*interrupted, (json{{"session_id", "window-1"},
                                {"code", "WindowUnavailable"},
                                {"message", "The captured window is no longer available: the window was closed"}}));
  const auto parked = driver.call("stop_capture");
  ASSERT_TRUE(parked["ok"]) << parked;
  // How many pictures a busy machine manages in the window's life varies; the parked file must hold
  // every one the result counts.
  const int written = parked["result"]["frames_written"].get<int>();
  EXPECT_GT(written, 0);
  EXPECT_EQ(driver.call("stop_capture")["error"]["message"], "No capture session is active");
  const auto probe = testing::probeMedia(output.string(), "-count_frames -select_streams v:0");
  ASSERT_FALSE(probe.is_null());
  EXPECT_EQ(probe["streams"][0]["nb_read_frames"], std::to_string(written));
  EXPECT_NEAR(testing::probedDuration(probe), parked["result"]["duration_seconds"].get<double>(), 0.1);
}

// Whatever moment the recorder is killed at, from half a second into the recording to the end of
// its finish, the file plays and holds all it captured but about its last second, pictures and
// sound alike; in its first seconds, all but about its last half second.
TEST_F(Recording, AKilledRecorderLosesAtMostItsLastSecond) {
  Child moving(testing::colourWindow("kovane killed", "", 0, 0, 640, 360));
  ASSERT_TRUE(testing::waitForWindow("kovane killed"));
  Child sound(testing::tone(100));
  struct Case {
    const char* name;
    double recorded;  // seconds on the recording's clock before the kill (or the stop)
    double mostLost;  // seconds of pictures the file may lack (its sound a quarter more)
    std::optional<std::chrono::milliseconds> stopFirst;  // stop asked this long before the kill
    bool afterAnswer = false;                            // the kill comes once the stop has answered
  };
  const Case cases[] = {
      {"half a second in", 0.5, 0.5, std::nullopt}, {"1.2 s in", 1.2, 0.5, std::nullopt},
      {"3 s in", 3.0, 1.0, std::nullopt},           {"as the stop is asked", 3.0, 1.0, 0ms},
      {"during the finish", 3.0, 1.0, 50ms},        {"after the stop answered", 3.0, 0.0, 0ms, true},
  };
  bool toneHeard = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DriverProcess driver("", log());
    if (!toneHeard) ASSERT_TRUE(toneHeard = awaitToneHeard(driver));
    const auto output = dir / (std::string(c.name) + ".mp4");
    auto params = startParams("killed", output, displaySource());
    params["audio"] = {{"system_audio", true}, {"microphone", false}};
    ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
    // The case's moments count from the file's first fragment: before it, a loaded machine is
    // still grabbing and encoding the first picture, which no fragment schedule can hurry.
    const auto progress = awaitProgress(
        driver, output, [&](const Progress& p) { return p.written > 0 && p.elapsed >= p.written + c.recorded; });
    const double recorded = progress.elapsed;
    ASSERT_GT(recorded, 0);
    json result;
    if (c.afterAnswer) {
      result = driver.call("stop_capture");
      ASSERT_TRUE(result["ok"]) << result;
    } else if (c.stopFirst) {
      driver.send("stop_capture");
      std::this_thread::sleep_for(*c.stopFirst);
    }
    driver.killHard();
    // What the case allows holds at the 30 pictures a second asked for on an idle machine; a
    // loaded machine that records fewer holds the 8 pictures on their way to the encoder for
    // longer, and its file trails the clock by what it took to write the first picture.
    const auto metrics = driver.eventsNamed("capture_metrics");
    const double fps = metrics.empty() ? 30.0 : std::clamp(metrics.back().second.value("fps", 30.0), 1.0, 30.0);
    const double lost = c.mostLost > 0 ? c.mostLost + 8 / fps - 8 / 30.0 + progress.written : 0;
    const auto probe = testing::probeMedia(output.string());
    ASSERT_FALSE(probe.is_null()) << "ffprobe cannot open the file";
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    const double pictures = streamSeconds(output, "v");
    const double heard = streamSeconds(output, "a");
    EXPECT_GT(pictures, 0);
    EXPECT_GE(pictures, recorded - lost) << "at " << fps << " pictures a second";
    EXPECT_GE(heard, recorded - lost - 0.25);
    if (c.afterAnswer) {
      EXPECT_NEAR(testing::probedDuration(probe), result["result"]["duration_seconds"].get<double>(), 0.05);
    }
    if (heard > 0.2) EXPECT_GT(meanVolume(output, 0, 0, heard - 0.1), -40);
  }
}

// A still screen sends no pictures of its own. Killed at any moment, its recording still holds
// its pictures and sound but about the last half second. The kills fall at moments spread over
// half a second, so that some come just before the still screen's picture is sent again.
TEST_F(Recording, AKilledRecorderOfAStillScreenLosesAtMostItsLastHalfSecond) {
  Child sound(testing::tone(100));
  bool toneHeard = false;
  for (const double recorded : {2.0, 2.1, 2.2, 2.3, 2.4}) {
    SCOPED_TRACE(std::to_string(recorded) + " s in");
    DriverProcess driver("", log());
    if (!toneHeard) ASSERT_TRUE(toneHeard = awaitToneHeard(driver));
    const auto output = dir / ("still " + std::to_string(recorded) + ".mp4");
    auto params = startParams("still-1", output, displaySource());
    params["audio"] = {{"system_audio", true}, {"microphone", false}};
    ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
    const auto progress =
        awaitProgress(driver, output, [&](const Progress& p) { return p.elapsed >= p.taken + recorded; });
    const double elapsed = progress.elapsed;
    ASSERT_GT(elapsed, 0);
    driver.killHard();
    const auto probe = testing::probeMedia(output.string());
    ASSERT_FALSE(probe.is_null()) << "ffprobe cannot open the file";
    ASSERT_GE(probe["streams"].size(), 2u);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
    // The last picture of a fragment lasts until the next one's time, which a reader of its
    // packets takes for one frame: the track's own length is what a player plays.
    const double pictures = std::stod(probe["streams"][0].value("duration", "0"));
    const double heard = streamSeconds(output, "a");
    // A quarter second between the still screen's pictures and the time one takes to reach the
    // file, which on a loaded machine is about what the first one took to reach the encoder.
    const double lost = 0.4 + progress.taken;
    EXPECT_GE(pictures, elapsed - lost);
    EXPECT_GE(heard, elapsed - lost - 0.25);
    EXPECT_GT(meanVolume(output, 0, 0, heard - 0.1), -40);
  }
}

TEST_F(Recording, APausedRecordingWithEffectsHasTimesThatOnlyRise) {
  Child moving(testing::colourWindow("kovane paused", "", 0, 0, 640, 360));
  ASSERT_TRUE(testing::waitForWindow("kovane paused"));
  DriverProcess driver("", log());
  const auto output = dir / "paused.mp4";
  auto params = startParams("paused-1", output, displaySource());
  params["effects"] = {{"cursor_highlight", true}, {"click_effects", false}, {"magnifier", false},
                       {"magnifier_zoom", 2.0},    {"keystrokes", false},    {"keystrokes_all_keys", false}};
  ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
  // Each stretch runs until its pictures are written as well: a starved machine makes them late.
  std::uint64_t written = 0;
  const auto recordStretch = [&] {
    std::this_thread::sleep_for(1200ms);
    written += 12;
    return driver.waitForFramesWritten(written);
  };
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(recordStretch());
    ASSERT_EQ(driver.call("pause_capture")["result"], nullptr);
    std::this_thread::sleep_for(700ms);
    ASSERT_EQ(driver.call("resume_capture")["result"], nullptr);
  }
  ASSERT_TRUE(recordStretch());
  ASSERT_TRUE(driver.call("stop_capture")["ok"]);
  // Every picture keeps the time it was taken at, pauses cut out: a reader that takes the times as
  // they are finds each later than the one before.
  const auto decoded = shell("ffmpeg -hide_banner -nostats -v warning -i '" + output.string() +
                             "' -fps_mode passthrough -enc_time_base -1 -f null - 2>&1");
  EXPECT_EQ(decoded.find("non monotonically increasing"), std::string::npos) << decoded;
  const auto times =
      shell("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 '" + output.string() + "'");
  std::istringstream lines(times);
  double last = -1;
  int pictures = 0;
  for (std::string line; std::getline(lines, line);) {
    const double t = std::stod(line);
    EXPECT_GT(t, last) << "at " << t;
    last = t;
    ++pictures;
  }
  // Enough pictures in each stretch for the check above to mean something; a starved machine makes
  // fewer than the 30 a second asked for, which the drop count reports elsewhere.
  EXPECT_GT(pictures, 30);
}

// On a still screen whose pointer is not drawn, the pointer's moves and a click held for a moment
// still reach the cursor track: the last picture is taken again for each.
TEST_F(Recording, EveryPointerMoveAndAHeldClickOnAStillScreenAreInTheCursorTrack) {
  DriverProcess driver("", log());
  shell("xdotool mousemove 100 100");
  const auto track = dir / "still-cursor.jsonl";
  auto params = startParams("click-1", dir / "click.mp4", displaySource());
  params["cursor_track_path"] = track.string();
  params["cursor"] = {{"show_cursor", false}};  // the pointer changes nothing in the pictures
  ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
  ASSERT_GT(awaitRecorded(driver, 0.1), 0);
  for (int step = 0; step < 20; ++step) {
    shell("xdotool mousemove " + std::to_string(120 + step * 30) + " 300");
    std::this_thread::sleep_for(50ms);
  }
  shell("xdotool mousedown 1");
  std::this_thread::sleep_for(300ms);
  shell("xdotool mouseup 1");
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(driver.call("stop_capture")["ok"]);

  std::istringstream text(kovane::testing::read_bytes(track));
  std::set<double> places;
  std::vector<double> downs;
  std::vector<double> ups;
  double last = -1;
  for (std::string line; std::getline(text, line);) {
    const auto sample = capture::CursorSample::fromLine(line);
    ASSERT_TRUE(sample) << line;
    EXPECT_GE(sample->t, last) << line;
    last = sample->t;
    places.insert(sample->x);
    if (sample->down == "left") downs.push_back(sample->t);
    if (sample->up == "left") ups.push_back(sample->t);
  }
  EXPECT_GE(places.size(), 15u);
  ASSERT_EQ(downs.size(), 1u);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_GT(ups[0], downs[0]);
}

// A sound playing when the recording starts is heard from its first picture on.
TEST_F(Recording, TheSoundPlayingAtTheStartIsHeardFromTheFirstPicture) {
  Child sound(testing::tone(100));
  DriverProcess driver("", log());
  ASSERT_TRUE(awaitToneHeard(driver));
  const auto output = dir / "start.mp4";
  auto params = startParams("start-1", output, displaySource());
  params["audio"] = {{"system_audio", true}, {"microphone", false}};
  ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
  ASSERT_GT(awaitRecorded(driver, 1.0), 0);
  ASSERT_TRUE(driver.call("stop_capture")["ok"]);
  EXPECT_GT(meanVolume(output, 0, 0, 0.05), -40);
  EXPECT_GT(meanVolume(output, 0, 0.05, 0.8), -40);
}

// Pictures come when what is recorded changes: a picture moving beside the recorded area, or one
// drawn again as it was (a player showing a still picture over and over), makes none; only a still
// screen's picture sent again four times a second stands for the time.
TEST_F(Recording, OnlyAChangeInTheRecordedAreaMakesAPicture) {
  Child moving(testing::colourWindow("kovane beside", "", 700, 400, 320, 240));
  ASSERT_TRUE(testing::waitForWindow("kovane beside"));
  Child redrawn(testing::colourWindow("kovane redrawn", "red", 1200, 400, 320, 240));
  ASSERT_TRUE(testing::waitForWindow("kovane redrawn"));
  struct Case {
    const char* name;
    int x;
    bool changes;
  };
  for (const Case c : {Case{"beside the area", 0, false}, Case{"over a picture drawn again", 1200, false},
                       Case{"over the moving picture", 700, true}}) {
    SCOPED_TRACE(c.name);
    DriverProcess driver("", log());
    auto params = startParams("area-1", dir / (std::string(c.name) + ".mp4"),
                              {{"type", "area"},
                               {"display_id", mainDisplay()},
                               {"rect", {{"x", c.x}, {"y", 400}, {"width", 320}, {"height", 240}}}});
    params["video"]["width"] = 320;
    params["video"]["height"] = 240;
    params["cursor"] = {{"show_cursor", false}};
    ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
    const double recorded = awaitRecorded(driver, 2.0);
    ASSERT_GT(recorded, 0);
    const auto stopped = driver.call("stop_capture");
    ASSERT_TRUE(stopped["ok"]) << stopped;
    const auto pictures =
        stopped["result"]["frames_written"].get<double>() + stopped["result"]["frames_dropped"].get<double>();
    const double seconds = stopped["result"]["duration_seconds"];
    if (c.changes) {
      EXPECT_GT(pictures, 8 * seconds);
    } else {
      // The first picture, then one every quarter second.
      EXPECT_LE(pictures, 2 + 4 * seconds);
    }
  }
}

TEST_F(Recording, TheProgramsOwnWindowIsNotInTheMovie) {
  Child below(testing::colourWindow("kovane below", "blue", 0, 0, 400, 300));
  ASSERT_TRUE(testing::waitForWindow("kovane below"));
  Child over(testing::colourWindow("kovane over", "red", 100, 100, 200, 100));
  const auto own = testing::waitForWindow("kovane over");
  ASSERT_TRUE(own);
  DriverProcess driver("", log());
  // The red window becomes the recorder's own.
  testing::setWindowPid(own->client, driver.pid());
  std::this_thread::sleep_for(500ms);
  const auto output = dir / "own.mp4";
  json area = {
      {"type", "area"}, {"display_id", mainDisplay()}, {"rect", {{"x", 0}, {"y", 0}, {"width", 400}, {"height", 300}}}};
  auto params = startParams("own-1", output, area);
  params["video"]["width"] = 400;
  params["video"]["height"] = 300;
  ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
  std::this_thread::sleep_for(2500ms);
  ASSERT_TRUE(driver.call("stop_capture")["ok"]);
  // The middle of the red window shows the blue one below it.
  const auto middle = pixelAt(output, 2.0, 200, 150, 400);
  EXPECT_LT((middle >> 16) & 0xff, 60) << std::hex << middle;
  EXPECT_GT(middle & 0xff, 180) << std::hex << middle;
}

// Each recorder paints the desktop under its own windows through a full-screen window of its own,
// never shown; a second recorder on the display leaves the first one's out, and the first the
// second's, whichever started first.
TEST_F(Recording, TwoRecordersOnOneDisplayEachLeaveOutTheOthersDesktopWindow) {
  Child below(testing::colourWindow("kovane below", "blue", 0, 0, 400, 300));
  ASSERT_TRUE(testing::waitForWindow("kovane below"));
  Child overFirst(testing::colourWindow("kovane first's own", "red", 50, 50, 100, 100));
  Child overSecond(testing::colourWindow("kovane second's own", "red", 250, 150, 100, 100));
  const auto firstOwn = testing::waitForWindow("kovane first's own");
  const auto secondOwn = testing::waitForWindow("kovane second's own");
  ASSERT_TRUE(firstOwn && secondOwn);
  DriverProcess first("", log());
  DriverProcess second("", (dir / "second.log").string());
  testing::setWindowPid(firstOwn->client, first.pid());
  testing::setWindowPid(secondOwn->client, second.pid());
  std::this_thread::sleep_for(500ms);
  const json area = {
      {"type", "area"}, {"display_id", mainDisplay()}, {"rect", {{"x", 0}, {"y", 0}, {"width", 400}, {"height", 300}}}};
  const auto start = [&](DriverProcess& driver, const std::string& name) {
    auto params = startParams(name, dir / (name + ".mp4"), area);
    params["video"]["width"] = 400;
    params["video"]["height"] = 300;
    params["cursor"] = {{"show_cursor", false}};
    return driver.call("start_capture", params)["ok"].get<bool>();
  };
  ASSERT_TRUE(start(first, "first"));
  ASSERT_GT(awaitRecorded(first, 1.0), 0);
  ASSERT_TRUE(start(second, "second"));
  ASSERT_GT(awaitRecorded(second, 1.5), 0);
  // The first recording's time while the second one runs.
  const double during = awaitRecorded(first, 0);
  ASSERT_GT(during, 1.0);
  ASSERT_GT(awaitRecorded(first, during + 0.5), 0);
  ASSERT_TRUE(second.call("stop_capture")["ok"]);
  ASSERT_TRUE(first.call("stop_capture")["ok"]);
  const auto blue = [](std::uint32_t rgb) { return (rgb & 0xff) > 180 && ((rgb >> 16) & 0xff) < 60; };
  const auto red = [](std::uint32_t rgb) { return ((rgb >> 16) & 0xff) > 180 && (rgb & 0xff) < 60; };
  struct Case {
    const char* name;
    std::filesystem::path movie;
    double at;
    std::pair<int, int> own, other;  // the middle of its own window and of the other's
  };
  const Case cases[] = {
      {"the first, while the second runs", dir / "first.mp4", during, {100, 100}, {300, 200}},
      {"the second", dir / "second.mp4", 1.0, {300, 200}, {100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto open = pixelAt(c.movie, c.at, 300, 50, 400);
    EXPECT_TRUE(blue(open)) << std::hex << open;
    const auto own = pixelAt(c.movie, c.at, c.own.first, c.own.second, 400);
    EXPECT_TRUE(blue(own)) << std::hex << own;
    const auto other = pixelAt(c.movie, c.at, c.other.first, c.other.second, 400);
    EXPECT_TRUE(red(other)) << std::hex << other;
  }
}

TEST_F(Recording, AFullDiskInterruptsAndTheFileKeepsWhatWasWritten) {
  Child moving(testing::colourWindow("kovane full", "", 0, 0, 640, 360));
  Child sound(testing::tone());
  ASSERT_TRUE(testing::waitForWindow("kovane full"));
  // Files may not grow 300 KiB past the room the movie keeps for its index, and going over is an
  // error, not a signal: a full disk.
  DriverProcess driver("trap '' XFSZ; ulimit -f " + std::to_string(ffmpeg::kIndexRoomBytes / 1024 + 300), log());
  const auto output = dir / "full.mp4";
  auto params = startParams("full-1", output, displaySource());
  params["video"]["bitrate"] = 8'000'000;
  params["audio"] = {{"system_audio", true}, {"microphone", false}};
  ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
  const auto interrupted = driver.waitEvent("capture_interrupted", 30s);
  ASSERT_TRUE(interrupted);
  EXPECT_EQ((*interrupted)["code"], "RecordingFailed");
  const std::string message = (*interrupted)["message"];
  EXPECT_TRUE(message.starts_with("The writer failed while writing the picture: File too large")) << message;
  EXPECT_TRUE(message.ends_with(" (finalizing the recording failed: " + message.substr(0, message.find(" (")) + ")"))
      << message;
  EXPECT_EQ(driver.call("stop_capture")["error"]["message"], "No capture session is active");
  const auto probe = testing::probeMedia(output.string());
  ASSERT_FALSE(probe.is_null());
  // What the file keeps plays to its end: the fragment the limit cut in two is gone.
  EXPECT_EQ(shell("ffmpeg -nostdin -v error -i '" + output.string() +
                  "' -fps_mode passthrough -enc_time_base -1 -f null - 2>&1"),
            "");
  // A regular movie, made where it lay (nothing more fits), branded as one; its sound, which lags
  // the pictures in the last whole fragment, lasts as long as they do.
  const auto boxes = testing::topLevelBoxes(output);
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "moof"), 0);
  EXPECT_EQ(testing::fileTypeBox(output).substr(8, 4), "isom");
  ASSERT_EQ(probe["streams"].size(), 2u);
  EXPECT_NEAR(std::stod(probe["streams"][1]["duration"].get<std::string>()),
              std::stod(probe["streams"][0]["duration"].get<std::string>()), 1024.0 / 48000);
}

// A mode of the test server's screen, chosen for the test and the usual one put back at its end.
class ScreenMode {
 public:
  ScreenMode(int width, int height, const std::string& timings)
      : name_(std::to_string(width) + "x" + std::to_string(height)) {
    shell("xrandr --newmode " + name_ + " " + timings + " 2>&1; xrandr --addmode screen " + name_ +
          " 2>&1; xrandr --output screen --mode " + name_ + " 2>&1");
  }
  ~ScreenMode() {
    shell("xrandr --output screen --mode 1920x1080 2>&1; xrandr --delmode screen " + name_ + " 2>&1; xrandr --rmmode " +
          name_ + " 2>&1");
  }

 private:
  std::string name_;
};

TEST_F(Recording, ADisplayThatChangesSizeIsFittedIntoTheMovieAndKeepsMoving) {
  Child white(testing::colourWindow("kovane mode", "white", 0, 0, 640, 360));
  Child moving(testing::colourWindow("kovane mode moving", "", 700, 0, 200, 200));
  ASSERT_TRUE(testing::waitForWindow("kovane mode"));
  ASSERT_TRUE(testing::waitForWindow("kovane mode moving"));
  DriverProcess driver("", log());
  const auto output = dir / "mode.mp4";
  ASSERT_TRUE(driver.call("start_capture", startParams("mode-1", output, displaySource()))["ok"]);
  std::this_thread::sleep_for(2s);
  const auto framesWritten = [&] {
    const auto metrics = driver.eventsNamed("capture_metrics");
    return metrics.empty() ? 0 : metrics.back().second["frames_written"].get<std::uint64_t>();
  };
  std::uint64_t before = 0;
  std::uint64_t after = 0;
  {
    // 4:3 now, where the movie is 16:9: the pictures keep coming, fitted between bars.
    ScreenMode mode(1024, 768, "63.50 1024 1072 1176 1328 768 771 775 798 -hsync +vsync");
    std::this_thread::sleep_for(1500ms);
    before = framesWritten();
    std::this_thread::sleep_for(2s);
    after = framesWritten();
  }
  const auto stopped = driver.call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;
  EXPECT_GT(after, before + 20) << "the recording stood still after the change";
  EXPECT_FALSE(driver.waitEvent("capture_interrupted", 0s));
  // Before the change the white window reaches the left edge; after it, a bar is there and the
  // window stands further in.
  EXPECT_GT(pixelAt(output, 1.0, 20, 60, 640) & 0xff, 0xc0u);
  EXPECT_LT(pixelAt(output, 4.5, 20, 60, 640) & 0xff, 0x20u);
  EXPECT_GT(pixelAt(output, 4.5, 200, 60, 640) & 0xff, 0xc0u);
}

TEST_F(Recording, ADisplayThatIsRemovedEndsItsRecordingWithAPlayableMovie) {
  shell("xrandr --setmonitor kovane-gone 640/100x360/100+0+0 none 2>&1");
  Child moving(testing::colourWindow("kovane gone", "", 0, 0, 640, 360));
  ASSERT_TRUE(testing::waitForWindow("kovane gone"));
  DriverProcess driver("", log());
  const auto output = dir / "gone.mp4";
  const json source = {{"type", "display"}, {"display_id", x11::monitorIdForName("kovane-gone")}};
  const auto started = driver.call("start_capture", startParams("gone-1", output, source));
  if (!started["ok"]) shell("xrandr --delmonitor kovane-gone 2>&1");
  ASSERT_TRUE(started["ok"]) << started;
  std::this_thread::sleep_for(1500ms);
  // The server sends no notification for this; the recording finds out on its own.
  shell("xrandr --delmonitor kovane-gone 2>&1");
  const auto interrupted = driver.waitEvent("capture_interrupted", 10s);
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(*interrupted,
            (json{{"session_id", "gone-1"},
                  {"code", "DisplayUnavailable"},
                  {"message", "The captured display is no longer available: the display was disconnected"}}));
  const auto parked = driver.call("stop_capture");
  ASSERT_TRUE(parked["ok"]) << parked;
  const auto probe = testing::probeMedia(output.string());
  ASSERT_FALSE(probe.is_null());
  EXPECT_NEAR(testing::probedDuration(probe), parked["result"]["duration_seconds"].get<double>(), 0.1);
}

// A microphone of the test's own on the sound server, hearing the sink like the usual one, that
// the test can unplug; it is unplugged at the latest when the test ends.
class PluggedMicrophone {
 public:
  explicit PluggedMicrophone(const std::string& name) {
    const auto index = shell("pactl load-module module-virtual-source source_name=" + name +
                             " master=" + env("KOVANE_TEST_SINK") + ".monitor");
    if (!index.empty() && std::isdigit(static_cast<unsigned char>(index.front()))) module_ = std::stoi(index);
  }
  ~PluggedMicrophone() { unplug(); }
  bool plugged() const { return module_ >= 0; }
  void unplug() {
    if (module_ >= 0) shell("pactl unload-module " + std::to_string(std::exchange(module_, -1)));
  }

 private:
  int module_ = -1;
};

TEST_F(Recording, AnUnpluggedMicrophoneLeavesSilenceUntilItComesBackAndNeverAnotherInput) {
  Child sound(testing::tone());
  PluggedMicrophone microphone("kovane_unplugged");
  ASSERT_TRUE(microphone.plugged());
  DriverProcess driver("", log());
  const auto output = dir / "unplugged.mp4";
  auto params = startParams("unplugged-1", output, displaySource());
  params["audio"] = {{"system_audio", false}, {"microphone", true}, {"microphone_id", "kovane_unplugged"}};
  const auto started = driver.call("start_capture", params);
  ASSERT_TRUE(started["ok"]) << started;
  // The microphone's level in the metrics, waited for until it is loud (or quiet) enough; the tick
  // that says so. Times below are the recording's own, as the ticks give them.
  const auto waitLevel = [&](bool loud) -> std::optional<json> {
    for (int tick = 0; tick < 10; ++tick) {
      const auto metrics = driver.waitEvent("capture_metrics", 2s);
      if (metrics && ((*metrics)["microphone_level_db"].get<double>() > -40) == loud) return metrics;
    }
    return std::nullopt;
  };
  // Unplugged once the tone has been heard for a whole tick, so the movie has a second of it.
  // (The virtual microphone can hand over its first sound late.)
  ASSERT_TRUE(waitLevel(true));
  const auto heard = waitLevel(true);
  ASSERT_TRUE(heard);
  const double unpluggedAt = (*heard)["elapsed_seconds"];
  microphone.unplug();
  ASSERT_TRUE(waitLevel(false));
  std::this_thread::sleep_for(2s);
  const auto before = driver.waitEvent("capture_metrics", 2s);
  ASSERT_TRUE(before);
  const double pluggedAt = (*before)["elapsed_seconds"];
  // The same microphone plugged in again is heard again; the sink's monitor never stood in for it.
  PluggedMicrophone again("kovane_unplugged");
  ASSERT_TRUE(again.plugged());
  EXPECT_TRUE(waitLevel(true));
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(driver.waitEvent("capture_interrupted", 0s));
  const auto stopped = driver.call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;
  EXPECT_TRUE(stopped["result"]["has_microphone"]);
  EXPECT_GT(stopped["result"]["duration_seconds"].get<double>(), pluggedAt);
  // The tone in the second before the unplugging and after the return, silence between.
  EXPECT_GT(meanVolume(output, 0, unpluggedAt - 0.8, 0.6), -40);
  EXPECT_LT(meanVolume(output, 0, unpluggedAt + 1.2, pluggedAt - unpluggedAt - 1.4), -80);
  EXPECT_GT(meanVolume(output, 0, stopped["result"]["duration_seconds"].get<double>() - 1, 0.8), -40);
}

// With a sound server but nothing to record from, access is still allowed: a start that asks for
// the microphone finds it missing, as it would an unplugged chosen one, and refuses nothing else.
TEST_F(Recording, WithNoMicrophoneAccessIsAllowedAndTheStartSaysNoneIsThere) {
  // Each test has a sound server of its own: this one loses the usual microphone.
  shell("pactl unload-module module-virtual-source");
  DriverProcess driver("", log());
  EXPECT_EQ(driver.call("enumerate_microphones")["result"], json::array());
  EXPECT_EQ(driver.call("check_permissions")["result"]["microphone"], "granted");
  const auto output = dir / "no-microphone.mp4";
  auto params = startParams("no-microphone-1", output, displaySource());
  params["audio"] = {{"system_audio", true}, {"microphone", true}};
  EXPECT_EQ(driver.call("start_capture", params)["error"],
            (json{{"code", "AudioInitializationFailed"}, {"message", "The selected microphone is not available"}}));
  params["audio"]["microphone"] = false;
  ASSERT_TRUE(driver.call("start_capture", params)["ok"]);
  // A movie of some pictures, not one stopped before its first.
  ASSERT_TRUE(driver.waitEvent("capture_metrics", 10s));
  const auto stopped = driver.call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;
}

TEST_F(Recording, TheMicrophoneMonitorReportsLevelsTenTimesASecond) {
  Child sound(testing::tone());
  DriverProcess driver("", log());
  const auto microphones = driver.call("enumerate_microphones")["result"];
  ASSERT_EQ(microphones.size(), 1u) << microphones;  // the sink's monitor is not a microphone
  EXPECT_EQ(microphones[0]["id"], env("KOVANE_TEST_MICROPHONE"));
  EXPECT_TRUE(microphones[0]["is_default"]);
  EXPECT_EQ(microphones[0]["transport"], "virtual");

  EXPECT_EQ(driver.call("start_microphone_monitor", {{"microphone_id", "no-such-mic"}})["error"],
            (json{{"code", "AudioInitializationFailed"}, {"message", "The selected microphone is not available"}}));
  ASSERT_EQ(driver.call("start_microphone_monitor", {{"microphone_id", env("KOVANE_TEST_MICROPHONE")}})["result"],
            nullptr);
  // The same microphone again keeps the engine; voice processing alone does not restart it.
  ASSERT_EQ(driver.call("start_microphone_monitor",
                        {{"microphone_id", env("KOVANE_TEST_MICROPHONE")}, {"voice_processing", true}})["result"],
            nullptr);
  std::this_thread::sleep_for(2s);
  // The test server's virtual microphone hands over its first sound late (up to about two seconds,
  // more after other streams have come and gone on it): wait for the tone to be heard.
  const auto heard = [&] {
    const auto levels = driver.eventsNamed("microphone_level");
    return !levels.empty() && levels.back().second["level_db"].get<double>() > -40;
  };
  kovane::testing::wait_until(heard, 8s, 100ms);
  EXPECT_TRUE(heard());
  ASSERT_EQ(driver.call("stop_microphone_monitor")["result"], nullptr);
  ASSERT_EQ(driver.call("stop_microphone_monitor")["result"], nullptr);
  const auto levels = driver.eventsNamed("microphone_level");
  ASSERT_GE(levels.size(), 15u);
  const double span = std::chrono::duration<double>(levels.back().first - levels.front().first).count();
  EXPECT_NEAR(static_cast<double>(levels.size() - 1) / span, 10.0, 2.5);
  for (const auto& [at, level] : levels) {
    EXPECT_EQ(level["level_db"], level["peak_db"]);
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(driver.eventsNamed("microphone_level").size(), levels.size());  // none after the stop
}

TEST_F(Recording, StartRefusesBadRequestsBeforeOpeningAnything) {
  DriverProcess driver("", log());
  const auto existing = dir / "there.mp4";
  std::ofstream(existing) << "keep";
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"empty session", [](json& p) { p["session_id"] = ""; }, "InvalidRequest", "session_id must not be empty"},
      {"relative output", [](json& p) { p["output_path"] = "x.mp4"; }, "InvalidRequest",
       "output_path must be an absolute POSIX path"},
      {"output through ..", [](json& p) { p["output_path"] = "/tmp/../tmp/x.mp4"; }, "InvalidRequest",
       "output_path must be an absolute POSIX path"},
      {"size", [](json& p) { p["video"]["width"] = 0; }, "InvalidRequest",
       "video.width and video.height must be in 1...16384"},
      {"fps", [](json& p) { p["video"]["fps"] = 241; }, "InvalidRequest", "video.fps must be in 1...240"},
      {"prores in mp4", [](json& p) { p["video"]["codec"] = "prores422"; }, "InvalidRequest",
       "ProRes 422 requires the mov container"},
      {"bit rate", [](json& p) { p["video"].erase("bitrate"); }, "InvalidRequest",
       "video.bitrate must be a positive number for h264"},
      {"camera with system audio",
       [](json& p) {
         p["source"] = {{"type", "camera"}};
         p["audio"]["system_audio"] = true;
       },
       "InvalidRequest", "Camera Only recordings can't capture system audio"},
      {"key frames", [](json& p) { p["video"]["keyframe_interval_seconds"] = 0; }, "InvalidRequest",
       "video.keyframe_interval_seconds must be in (0, 60]"},
      {"missing folder", [&](json& p) { p["output_path"] = (dir / "no" / "x.mp4").string(); }, "IoError",
       "Output directory does not exist"},
      {"existing file", [&](json& p) { p["output_path"] = existing.string(); }, "IoError",
       "Output file already exists"},
      {"unknown microphone",
       [](json& p) {
         p["audio"] = {{"system_audio", false}, {"microphone", true}, {"microphone_id", "no-such-mic"}};
       },
       "AudioInitializationFailed", "The selected microphone is not available"},
      {"unknown display",
       [](json& p) {
         p["source"] = {{"type", "display"}, {"display_id", 7}};
       },
       "DisplayUnavailable", "Display 7 is not available"},
      {"unknown window",
       [](json& p) {
         p["source"] = {{"type", "window"}, {"window_id", 7}};
       },
       "WindowUnavailable", "Window 7 is not available"},
      {"area outside",
       [](json& p) {
         p["source"] = {{"type", "area"},
                        {"display_id", mainDisplay()},
                        {"rect", {{"x", 5000}, {"y", 0}, {"width", 10}, {"height", 10}}}};
       },
       "InvalidRequest", "Area rect is empty or outside the display bounds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto params = startParams("bad", dir / "bad.mp4", displaySource());
    c.change(params);
    const auto reply = driver.call("start_capture", params);
    EXPECT_EQ(reply["error"]["code"], c.code) << reply;
    EXPECT_EQ(reply["error"]["message"], c.message) << reply;
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.mp4"));
  }
  EXPECT_EQ(kovane::testing::read_bytes(existing), "keep");
  EXPECT_EQ(driver.call("pause_capture")["error"]["message"], "No capture session is active");
  EXPECT_EQ(driver.call("capture_status")["result"],
            (json{{"state", "idle"}, {"session_id", nullptr}, {"elapsed_seconds", 0.0}}));
}

}  // namespace
}  // namespace kovane::native
