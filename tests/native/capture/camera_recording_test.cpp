// Screen recordings with the synthetic camera, through the native driver on the private X server:
// the webcam burnt in and hidden for a while, the camera kept as a track of its own beside the
// movie, the preview refused while the recording holds the camera, and a camera file that already
// exists kept as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host/database/temp_dir.h"
#include "native/capture/driver_process.h"
#include "native/capture/recording_support.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::displaySource;
using testing::DriverProcess;
using testing::pixelAt;
using testing::shell;
using testing::startParams;

bool green(std::uint32_t rgb) {
  return ((rgb >> 16) & 0xff) < 60 && ((rgb >> 8) & 0xff) > 190 && (rgb & 0xff) < 60;
}

// Every picture of a movie: its time and its mean brightness (0 to 255).
std::vector<std::pair<double, double>> brightnessByTime(const std::filesystem::path& file) {
  std::vector<std::pair<double, double>> out;
  std::istringstream lines(shell("ffprobe -v error -f lavfi 'movie=" + file.string() +
                                 ",signalstats' -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG "
                                 "-of csv=p=0"));
  std::string line;
  while (std::getline(lines, line)) {
    double t = 0, y = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf", &t, &y) == 2) out.emplace_back(t, y);
  }
  return out;
}

// Every picture of a movie: its time and whether the webcam's green covers the pixel at (x, y)
// (green is low in both colour differences; the desktop's black and grey are not).
std::vector<std::pair<double, bool>> greenByTime(const std::filesystem::path& file, int x, int y) {
  std::vector<std::pair<double, bool>> out;
  std::istringstream lines(shell("ffprobe -v error -f lavfi 'movie=" + file.string() +
                                 ",crop=2:2:" + std::to_string(x) + ":" + std::to_string(y) +
                                 ",signalstats' -show_entries "
                                 "frame=pts_time:frame_tags=lavfi.signalstats.UAVG,lavfi.signalstats.VAVG "
                                 "-of csv=p=0"));
  std::string line;
  while (std::getline(lines, line)) {
    double t = 0, u = 0, v = 0;
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf", &t, &u, &v) == 3) out.emplace_back(t, u < 90 && v < 90);
  }
  return out;
}

// The brightness of the picture on show at a time: the last one that began at or before it.
double brightnessShownAt(const std::vector<std::pair<double, double>>& pictures, double at) {
  double shown = -1;
  for (const auto& [t, y] : pictures) {
    if (t <= at) shown = y;
  }
  return shown;
}

class CameraRecording : public ::testing::Test {
 protected:
  void TearDown() override {
    if (HasFailure()) std::cerr << kovane::testing::read_bytes(log()) << "\n";
  }
  std::string log() const { return (dir / "driver.log").string(); }
  json withCamera(const std::string& session, bool pair) const {
    auto params = startParams(session, dir / (session + ".mp4"), displaySource());
    params["camera"] = {{"mirror", false}, {"position", "top_right"}, {"shape", "circle"}, {"size", "medium"}};
    if (pair) {
      params["camera_track"] = {{"screen_path", (dir / "screen.mp4").string()},
                                {"camera_path", (dir / "camera.mp4").string()}};
    }
    return params;
  }
  kovane::testing::TempDir dir;
};

TEST_F(CameraRecording, TheWebcamIsBurntInAndKeptAsATrackWithItsHiddenStretch) {
  DriverProcess driver("export KOVANE_FAKE_CAMERA='solid:#00ff00'", log());
  ASSERT_TRUE(driver.call("camera_preview_frame", {{"mirror", false}, {"max_width", 64}})["ok"]);
  // Each stretch lasts what an idle machine needs, scaled (a busy one shows the camera late); the
  // hidden stretch's times lie between what the calls' sending and answering allow.
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  const auto startSent = Clock::now();
  const auto started = driver.call("start_capture", withCamera("webcam", true));
  const auto startAnswered = Clock::now();
  ASSERT_TRUE(started["ok"]) << started;
  // The recording holds the camera: the preview is closed and refused.
  EXPECT_EQ(driver.call("camera_preview_frame", {{"mirror", false}, {"max_width", 64}})["error"]["message"],
            "The camera preview is paused while a recording is using the camera");
  std::this_thread::sleep_for(kovane::testing::scaled(1000ms));
  const auto hideSent = Clock::now();
  EXPECT_EQ(driver.call("set_camera_overlay_visible", {{"visible", false}})["result"], (json{{"visible", false}}));
  const auto hideAnswered = Clock::now();
  std::this_thread::sleep_for(kovane::testing::scaled(1000ms));
  const auto showSent = Clock::now();
  EXPECT_EQ(driver.call("set_camera_overlay_visible", {{"visible", true}})["result"], (json{{"visible", true}}));
  const auto showAnswered = Clock::now();
  std::this_thread::sleep_for(kovane::testing::scaled(2000ms));
  const auto stopped = driver.call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;

  const auto& track = stopped["result"]["camera_track"];
  ASSERT_TRUE(track.is_object()) << stopped;
  EXPECT_EQ(track["camera_path"], (dir / "camera.mp4").string());
  EXPECT_EQ(track["width"], 1280);
  EXPECT_EQ(track["height"], 720);
  ASSERT_EQ(track["hidden"].size(), 1u);
  const double hiddenFrom = track["hidden"][0]["start"].get<double>();
  const double hiddenTo = track["hidden"][0]["end"].get<double>();
  EXPECT_GE(hiddenFrom, seconds(hideSent - startAnswered) - 0.3);
  EXPECT_LE(hiddenFrom, seconds(hideAnswered - startSent) + 0.3);
  EXPECT_GE(hiddenTo, seconds(showSent - startAnswered) - 0.3);
  EXPECT_LE(hiddenTo, seconds(showAnswered - startSent) + 0.3);

  // 640x360, medium circle at the top right: centred at (576, 63). Shown before it was hidden,
  // never while hidden, and shown again after. (On a starved machine a camera picture may come too
  // late to be drawn for a while, so the webcam is looked for in every picture of each stretch.)
  const auto movie = dir / "webcam.mp4";
  const auto webcam = greenByTime(movie, 576, 63);
  const auto anyGreen = [&](double from, double to) {
    return std::any_of(webcam.begin(), webcam.end(), [&](const auto& picture) {
      return picture.first > from && picture.first < to && picture.second;
    });
  };
  ASSERT_FALSE(webcam.empty());
  std::string timeline;
  for (const auto& [t, shown] : webcam) timeline += std::to_string(t) + (shown ? " webcam\n" : " -\n");
  SCOPED_TRACE("hidden from " + std::to_string(hiddenFrom) + " to " + std::to_string(hiddenTo) + "; pictures:\n" +
               timeline);
  EXPECT_TRUE(anyGreen(0, hiddenFrom)) << "shown before it was hidden";
  // The movie's times may stand a little off the track's (its start lines the sound up with the
  // first picture), as the hidden stretch's times may stand off the calls'.
  EXPECT_FALSE(anyGreen(hiddenFrom + 0.3, hiddenTo - 0.3)) << "shown while hidden";
  EXPECT_TRUE(anyGreen(hiddenTo, 1e9)) << "shown again";
  EXPECT_FALSE(green(pixelAt(movie, hiddenFrom / 2, 100, 300, 640))) << "the screen elsewhere";
  const auto probe =
      shell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,profile -of csv=p=0 '" +
            (dir / "camera.mp4").string() + "'");
  EXPECT_EQ(probe, "h264,High\n");
  // The camera file shows black while the camera was hidden (a player shows the last picture at
  // or before a time), and the camera again after.
  const auto pictures = brightnessByTime(dir / "camera.mp4");
  for (double at : {hiddenFrom + 0.1, (hiddenFrom + hiddenTo) / 2, hiddenTo - 0.05}) {
    EXPECT_LT(brightnessShownAt(pictures, at), 30) << "hidden at " << at;
  }
  EXPECT_GT(brightnessShownAt(pictures, hiddenTo + 0.5), 100);
  // The screen file has the screen without the webcam.
  EXPECT_FALSE(green(pixelAt(dir / "screen.mp4", 0.5, 576, 63, 640)));
}

TEST_F(CameraRecording, ACameraFileThatIsAlreadyThereIsKept) {
  std::ofstream(dir / "camera.mp4") << "kept";
  DriverProcess driver("export KOVANE_FAKE_CAMERA='solid:#00ff00'", log());
  ASSERT_TRUE(driver.call("start_capture", withCamera("kept", true))["ok"]);
  std::this_thread::sleep_for(1500ms);
  const auto stopped = driver.call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;
  EXPECT_FALSE(stopped["result"].contains("camera_track"));
  EXPECT_EQ(kovane::testing::read_bytes((dir / "camera.mp4").string()), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir / "screen.mp4"));
  EXPECT_TRUE(green(pixelAt(dir / "kept.mp4", 0.5, 576, 63, 640))) << "the burnt-in webcam is unaffected";
}

TEST_F(CameraRecording, TheWebcamCanBeSwitchedOnDuringARecording) {
  DriverProcess driver("export KOVANE_FAKE_CAMERA='solid:#00ff00'", log());
  ASSERT_TRUE(driver.call("start_capture", startParams("later", dir / "later.mp4", displaySource()))["ok"]);
  EXPECT_EQ(driver.call("set_camera_overlay_visible", {{"visible", false}})["error"]["message"],
            "This recording was started without the webcam overlay");
  std::this_thread::sleep_for(1000ms);
  const json camera{{"mirror", false}, {"position", "top_right"}, {"shape", "circle"}, {"size", "medium"}};
  EXPECT_EQ(driver.call("enable_camera_overlay", {{"camera", camera}})["result"], (json{{"visible", true}}));
  std::this_thread::sleep_for(1500ms);
  ASSERT_TRUE(driver.call("stop_capture")["ok"]);
  // The movie's first picture, before the switch, and one after it.
  EXPECT_FALSE(green(pixelAt(dir / "later.mp4", 0, 576, 63, 640)));
  EXPECT_TRUE(green(pixelAt(dir / "later.mp4", 2.0, 576, 63, 640)));
  EXPECT_EQ(driver.call("enable_camera_overlay", {{"camera", camera}})["error"]["message"],
            "No capture session is active");
}

json cameraOnly(const std::filesystem::path& output) {
  auto params = startParams("camera-only", output, {{"type", "camera"}});
  params["video"]["width"] = 320;
  params["video"]["height"] = 240;
  return params;
}

TEST_F(CameraRecording, ACameraOnlyRecordingIsTheCameraFillingTheFrame) {
  DriverProcess driver("export KOVANE_FAKE_CAMERA='solid:#00ff00,size=640x360'", log());
  const auto started = driver.call("start_capture", cameraOnly(dir / "alone.mp4"));
  ASSERT_TRUE(started["ok"]) << started;
  EXPECT_EQ(driver.call("camera_preview_frame", {{"mirror", false}, {"max_width", 64}})["error"]["code"],
            "InvalidState");
  EXPECT_EQ(driver.call("enable_camera_overlay", {{"camera",
                                                   {{"mirror", false},
                                                    {"position", "top_left"},
                                                    {"shape", "square"},
                                                    {"size", "small"}}}})["error"]["message"],
            "Camera Only recordings already show the camera");
  std::this_thread::sleep_for(1500ms);
  const auto stopped = driver.call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;
  EXPECT_GT(stopped["result"]["frames_written"].get<int>(), 10);
  // 16:9 pictures cut to fill 4:3: green to every edge.
  for (auto [x, y] : {std::pair{2, 2}, {160, 120}, {317, 237}})
    EXPECT_TRUE(green(pixelAt(dir / "alone.mp4", 0.5, x, y, 320)));
  // The camera alone has no system sound: its one sound track holds the microphone alone.
  EXPECT_FALSE(stopped["result"]["has_system_audio"]);
  std::vector<std::string> sounds;
  const auto probe = testing::probeMedia((dir / "alone.mp4").string());
  for (const auto& stream : probe["streams"]) {
    if (stream["codec_type"] == "audio") sounds.push_back(stream["tags"].value("handler_name", ""));
  }
  EXPECT_EQ(sounds, std::vector<std::string>{"Sound"});
}

TEST_F(CameraRecording, ACameraThatStallsOrIsUnpluggedInterruptsTheRecording) {
  for (const char* camera : {"solid:#00ff00,size=320x240,stall", "solid:#00ff00,size=320x240,lose_after=1"}) {
    SCOPED_TRACE(camera);
    DriverProcess driver(std::string("export KOVANE_FAKE_CAMERA='") + camera + "'", log());
    const auto output = dir / "stalled.mp4";
    std::filesystem::remove(output);
    ASSERT_TRUE(driver.call("start_capture", cameraOnly(output))["ok"]);
    const auto interrupted = driver.waitEvent("capture_interrupted", std::chrono::milliseconds(12000));
    ASSERT_TRUE(interrupted);
    EXPECT_EQ((*interrupted)["code"], "CameraInitializationFailed");
    EXPECT_EQ((*interrupted)["message"],
              "The camera stopped delivering video. It may have been disconnected or taken by another app.");
    // The recording was finished up to then and plays.
    const auto stopped = driver.call("stop_capture");
    ASSERT_TRUE(stopped["ok"]) << stopped;
    EXPECT_TRUE(green(pixelAt(output, 0.2, 160, 120, 320)));
  }
}

}  // namespace
}  // namespace kovane::native
