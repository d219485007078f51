// The camera kept as a track of its own: the camera file's size and bit rate, a short real pair
// with a hidden stretch, and a camera path that already holds someone's file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "capture/CameraTrackRecorder.h"
#include "native/child_process.h"
#include "native/media_fixtures.h"

namespace kovane::native::capture {
namespace {

TEST(CameraTrackRecorder, CameraFileSizeAndBitRate) {
  struct Size {
    int w, h, fileW, fileH;
  };
  for (const Size c : {Size{1281, 721, 1280, 720}, {1, 1, 2, 2}, {1920, 1080, 1920, 1080}, {0, 3, 2, 2}}) {
    EXPECT_EQ(CameraTrackRecorder::cameraFileSize(c.w, c.h), std::pair(c.fileW, c.fileH));
  }
  struct Rate {
    int fps, w, h;
    std::int64_t bits;
  };
  for (const Rate c : {Rate{30, 1920, 1080, 6'220'800},
                       {15, 640, 480, 1'500'000},
                       {60, 3840, 2160, 12'000'000},
                       {0, 1280, 720, 1'500'000}}) {
    EXPECT_EQ(CameraTrackRecorder::cameraBitrate(c.fps, c.w, c.h), c.bits);
  }
  CameraTrackRecorder::Settings prores;
  prores.codec = VideoCodec::prores422;
  prores.width = 1920, prores.height = 1080, prores.fps = 30;
  EXPECT_EQ(CameraTrackRecorder::screenFileCodec(prores),
            std::pair(VideoCodec::h264, std::optional<std::int64_t>(20'000'000)));
  prores.width = 3840, prores.height = 2160, prores.fps = 60;
  EXPECT_EQ(CameraTrackRecorder::screenFileCodec(prores).second, 99'532'800);
}

ffmpeg::FramePtr grey(int w, int h) {
  auto frame = ffmpeg::allocateFrame(ffmpeg::PixelLayout::bgra, w, h);
  for (int y = 0; y < h; ++y)
    std::fill_n(ffmpeg::planeData(frame.get(), 0) + y * ffmpeg::planeStride(frame.get(), 0), w * 4, 128);
  return frame;
}

// A green BGRX camera picture of the given size.
struct Green {
  std::vector<std::uint8_t> bytes;
  RawPicture picture;
  Green(int w, int h) : bytes(std::size_t(w) * h * 4) {
    for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i + 1] = 255;
    picture = {RawPictureFormat::bgrx, bytes.data(), bytes.size(), w, h, w * 4};
  }
};

// The mean of one colour channel (0 blue, 1 green, 2 red) of the camera file's first frame at or
// after `seconds`.
int channelAt(const std::filesystem::path& file, double seconds, int channel) {
  const auto out = testing::shell("ffmpeg -v error -ss " + std::to_string(seconds) + " -i '" + file.string() +
                                  "' -frames:v 1 -vf scale=1:1 -f rawvideo -pix_fmt bgr24 - | od -An -tu1");
  std::istringstream in(out);
  int b = -1, g = -1, r = -1;
  in >> b >> g >> r;
  return channel == 0 ? b : channel == 1 ? g : r;
}

// Every frame of the file with its time and its mean green, as the decoder gives them.
std::vector<std::pair<double, int>> greenByTime(const std::filesystem::path& file) {
  const auto raw = file.string() + ".rgb";
  // Passed through as they are: a raw file has no times, so ffmpeg would otherwise repeat pictures
  // to fill the gaps and the pixels would no longer line up with the times.
  const auto info = testing::shell("ffmpeg -v info -nostats -i '" + file.string() +
                                   "' -vf scale=1:1,showinfo -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -y '" +
                                   raw + "' 2>&1 | grep -o 'pts_time:[0-9.]*' | cut -d: -f2");
  std::ifstream in(raw, std::ios::binary);
  const std::string pixels((std::istreambuf_iterator<char>(in)), {});
  std::istringstream times(info);
  std::vector<std::pair<double, int>> out;
  double t = 0;
  for (std::size_t i = 0; times >> t && i * 3 + 1 < pixels.size(); ++i) {
    out.emplace_back(t, static_cast<std::uint8_t>(pixels[i * 3 + 1]));
  }
  return out;
}

TEST(CameraTrackRecorder, WritesThePairWithTheHiddenStretch) {
  testing::ScratchDir dir;
  CameraTrackRecorder::Settings settings;
  settings.paths = {(dir.path() / "screen.mp4").string(), (dir.path() / "camera.mp4").string()};
  settings.width = 320, settings.height = 240, settings.fps = 10;
  auto recorder = CameraTrackRecorder::make(settings);
  ASSERT_TRUE(recorder) << recorder.error().message;
  ASSERT_TRUE((*recorder)->start());
  const HostTime base = hostNow();
  const Green camera(161, 121), resized(200, 100);
  // A camera picture before the first screen frame waits for the timeline.
  (*recorder)->enqueueCameraFrame(camera.picture, base - kNanosPerSecond / 10);
  for (int i = 0; i < 40; ++i) {
    const HostTime t = base + i * kNanosPerSecond / 10;
    if (i == 10) (*recorder)->setHidden(true, t);
    if (i == 20) (*recorder)->setHidden(false, t);
    if (i == 25) (*recorder)->setHidden(true, t + kNanosPerSecond / 2000);  // shown again within 1 ms
    if (i == 25) (*recorder)->setHidden(false, t + kNanosPerSecond / 1000);
    (*recorder)->appendScreen(grey(320, 240), t, base);
    (*recorder)->enqueueCameraFrame(i >= 30 ? resized.picture : camera.picture, t);
    // Paced, so that a busy machine's encoder is not found still busy (a counted drop).
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  const auto result = (*recorder)->finish(base + 4 * kNanosPerSecond);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->width, 160);
  EXPECT_EQ(result->height, 120);
  ASSERT_EQ(result->hidden.size(), 1u);
  EXPECT_NEAR(result->hidden[0].start, 1.0, 1e-6);
  EXPECT_NEAR(result->hidden[0].end, 2.0, 1e-6);
  EXPECT_EQ((*recorder)->resizedCameraFrames(), 10);

  const auto camera_file = dir.path() / "camera.mp4";
  const auto probe = testing::shell(
      "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,profile,"
      "width,height,color_primaries:format=duration -of default=nw=1 '" +
      camera_file.string() + "'");
  EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
  EXPECT_NE(probe.find("profile=High"), std::string::npos) << probe;
  EXPECT_NE(probe.find("width=160"), std::string::npos) << probe;
  EXPECT_NE(probe.find("color_primaries=bt709"), std::string::npos) << probe;
  EXPECT_GT(channelAt(camera_file, 0.5, 1), 200) << "shown";
  // Hidden from 1 s to 2 s: a black frame when it was hidden, and no camera picture until 2 s (the
  // file keeps the recording's frame grid, so a frame may move to the next slot).
  const auto frames = greenByTime(camera_file);
  bool black = false;
  for (const auto& [pts, g] : frames) {
    if (pts > 1.05 && pts < 1.95) EXPECT_LT(g, 30) << pts;
    black = black || (pts > 0.95 && pts < 1.15 && g < 30);
  }
  EXPECT_TRUE(black);
  EXPECT_GT(channelAt(camera_file, 3.5, 1), 200) << "a picture of another size, scaled";
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "screen.mp4"));
}

// A camera faster than the recording fills the camera file's frame slots ahead of their times; a
// hide that follows a picture closely still gets its black picture, which stands until the camera
// is shown again.
TEST(CameraTrackRecorder, AHideRightAfterAPictureStillTurnsTheCameraFileBlack) {
  testing::ScratchDir dir;
  CameraTrackRecorder::Settings settings;
  settings.paths = {(dir.path() / "screen.mp4").string(), (dir.path() / "camera.mp4").string()};
  settings.width = 160, settings.height = 120, settings.fps = 24;
  auto recorder = CameraTrackRecorder::make(settings);
  ASSERT_TRUE(recorder) << recorder.error().message;
  ASSERT_TRUE((*recorder)->start());
  const HostTime base = hostNow();
  const Green camera(160, 120);
  const auto at = [&](int thirtieth) { return base + thirtieth * kNanosPerSecond / 30; };
  for (int i = 0; i < 90; ++i) {
    if (i % 5 == 0) (*recorder)->appendScreen(grey(160, 120), at(i), base);
    if (i == 30) (*recorder)->setHidden(true, at(29) + kNanosPerSecond / 300);  // 3 ms after a picture
    if (i == 60) (*recorder)->setHidden(false, at(60));
    (*recorder)->enqueueCameraFrame(camera.picture, at(i));
    // Paced, so that a busy machine's encoder is not found still busy (a counted drop).
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE((*recorder)->finish(at(90)));
  // What a player shows at a time: the last picture that began at or before it.
  const auto frames = greenByTime(dir.path() / "camera.mp4");
  const auto shown = [&](double seconds) {
    int green = -1;
    for (const auto& [t, g] : frames) {
      if (t <= seconds) green = g;
    }
    return green;
  };
  EXPECT_GT(shown(0.9), 200);
  for (double seconds : {1.1, 1.5, 1.95}) EXPECT_LT(shown(seconds), 30) << seconds;
  EXPECT_GT(shown(2.5), 200);
}

TEST(CameraTrackRecorder, ACameraPathThatHoldsAFileIsNeverTouched) {
  testing::ScratchDir dir;
  const auto existing = dir.path() / "camera.mp4";
  std::ofstream(existing) << "someone's file";
  CameraTrackRecorder::Settings settings;
  settings.paths = {(dir.path() / "screen.mp4").string(), existing.string()};
  settings.width = 320, settings.height = 240, settings.fps = 10;
  auto recorder = CameraTrackRecorder::make(settings);
  ASSERT_TRUE(recorder);
  ASSERT_TRUE((*recorder)->start());
  const HostTime base = hostNow();
  const Green camera(64, 48);
  for (int i = 0; i < 5; ++i) {
    (*recorder)->appendScreen(grey(320, 240), base + i * kNanosPerSecond / 10, base);
    (*recorder)->enqueueCameraFrame(camera.picture, base + i * kNanosPerSecond / 10);
  }
  EXPECT_FALSE((*recorder)->finish(base + kNanosPerSecond));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "screen.mp4")) << "the pair is dropped";
  std::ifstream in(existing);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "someone's file");

  // A recorder that never got a camera picture gives no pair and leaves the camera path alone.
  const auto other = dir.path() / "other";
  std::filesystem::create_directory(other);
  std::ofstream(other / "camera.mp4") << "kept";
  settings.paths = {(other / "screen.mp4").string(), (other / "camera.mp4").string()};
  auto idle = CameraTrackRecorder::make(settings);
  ASSERT_TRUE(idle);
  ASSERT_TRUE((*idle)->start());
  (*idle)->cancel();
  EXPECT_TRUE(std::filesystem::exists(other / "camera.mp4"));
  EXPECT_FALSE(std::filesystem::exists(other / "screen.mp4"));
}

TEST(CameraTrackRecorder, RefusesPathsAndAnExistingScreenFile) {
  testing::ScratchDir dir;
  std::ofstream(dir.path() / "screen.mp4") << "x";
  struct Case {
    std::string screen, camera, message;
  };
  const Case cases[] = {
      {"screen.mp4", "/tmp/camera.mp4", "camera_track.screen_path must be an absolute POSIX path"},
      {"/tmp/screen.mp4", "camera.mp4", "camera_track.camera_path must be an absolute POSIX path"},
      {(dir.path() / "screen.mp4").string(), (dir.path() / "camera.mp4").string(), "Output file already exists"},
      {(dir.path() / "none" / "s.mp4").string(), (dir.path() / "camera.mp4").string(),
       "Output directory does not exist"},
  };
  for (const auto& c : cases) {
    CameraTrackRecorder::Settings settings;
    settings.paths = {c.screen, c.camera};
    settings.width = 320, settings.height = 240;
    auto recorder = CameraTrackRecorder::make(settings);
    ASSERT_FALSE(recorder);
    EXPECT_EQ(recorder.error().message, c.message);
  }
}

}  // namespace
}  // namespace kovane::native::capture
