// A capture device that is not there is refused with the camera's own message before anything
// starts; a started feed keeps only a fresh newest picture. (No capture device exists on the
// machines the tests run on: a scripted stream stands in.)
#include <gtest/gtest.h>

#include <thread>

#include "capture/CameraFeed.h"
#include "platform/v4l2/CaptureDevices.h"

namespace kovane::native {
namespace {

TEST(CameraFeed, AnIdentifierNoCaptureDeviceHasIsRefused) {
  for (const char* id : {"usb-0000:00:14.0-9", "/dev/null", "/dev/video99", ""}) {
    SCOPED_TRACE(id);
    for (bool keepDeviceFormat : {false, true}) {
      auto feed = CameraFeed::open(std::string(id), false, keepDeviceFormat, keepDeviceFormat);
      ASSERT_FALSE(feed);
      EXPECT_EQ(feed.error(),
                NativeError(ErrorCode::cameraInitializationFailed, "The selected camera is not available"));
    }
  }
}

TEST(CameraFeed, WithoutAnyCaptureDeviceTheDefaultCameraIsRefused) {
  if (!v4l2::listCaptureDevices().empty()) GTEST_SKIP() << "this machine has a capture device";
  auto feed = CameraFeed::open(std::nullopt, true, false, false);
  ASSERT_FALSE(feed);
  EXPECT_EQ(feed.error().message, "The selected camera is not available");
}

// Stands for a capture device: refuses to start, stays silent, or sends one picture at start.
class ScriptedStream : public PictureStream {
 public:
  enum class Mode { refuses, silent, sends };
  explicit ScriptedStream(Mode mode, bool* stopped) : mode_(mode), stopped_(stopped) {}
  bool start(FrameHandler handler) override {
    if (mode_ == Mode::refuses) return false;
    if (mode_ == Mode::sends) {
      const std::uint8_t pixels[16] = {};
      handler(RawPicture{RawPictureFormat::bgrx, pixels, sizeof pixels, 2, 2, 8}, 12.5);
    }
    return true;
  }
  void stop() override { *stopped_ = true; }
  std::optional<std::string> lostReason() const override { return lost; }
  std::optional<std::string> lost;
  bool connected() const override { return true; }

 private:
  Mode mode_;
  bool* stopped_;
};

TEST(CameraFeed, StartWaitsForAFirstPictureWithinItsDeadline) {
  struct Case {
    const char* name;
    ScriptedStream::Mode mode;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"does not start", ScriptedStream::Mode::refuses, "The camera did not start"},
      {"starts but sends nothing", ScriptedStream::Mode::silent, "The camera started but is not delivering video"},
      {"sends a picture", ScriptedStream::Mode::sends, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool stopped = false;
    auto feed = CameraFeed::over(std::make_unique<ScriptedStream>(c.mode, &stopped));
    int pictures = 0;
    feed->setFrameHandler([&](const RawPicture& picture, double) { pictures += picture.width == 2 ? 1 : 0; });
    const auto started = feed->start(0.2);
    if (c.error) {
      ASSERT_FALSE(started);
      EXPECT_EQ(started.error(), NativeError(ErrorCode::cameraInitializationFailed, *c.error));
      EXPECT_FALSE(feed->latestHostSeconds());
      EXPECT_FALSE(feed->latestFrame(10));
    } else {
      ASSERT_TRUE(started);
      // Freshness counts from the arrival on the host clock, not from the device's own stamp.
      ASSERT_TRUE(feed->latestHostSeconds());
      EXPECT_NEAR(*feed->latestHostSeconds(), hostClockSeconds(), 0.5);
      const auto frame = feed->latestFrame(1);
      ASSERT_TRUE(frame);
      EXPECT_EQ(frame->width, 2);
      EXPECT_EQ(frame->sequence, 1u);
      EXPECT_EQ(pictures, 1);
    }
    // A start that gave up has stopped the stream again.
    EXPECT_EQ(stopped, c.mode == ScriptedStream::Mode::silent);
  }
}

TEST(CameraFeed, OnlyAFreshPictureCountsAndStopDropsIt) {
  bool stopped = false;
  auto feed = CameraFeed::over(std::make_unique<ScriptedStream>(ScriptedStream::Mode::sends, &stopped));
  ASSERT_TRUE(feed->start(0.5));
  // The one picture came at start; a little over a second later it no longer counts as fresh.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_FALSE(feed->waitForFirstFrame(0.05));
  EXPECT_FALSE(feed->latestFrame(1.0));
  EXPECT_TRUE(feed->latestFrame(3.0));
  feed->stop();
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(feed->latestFrame(3.0));
  EXPECT_TRUE(feed->latestHostSeconds()) << "the arrival time is kept for the stall check";
  feed->stop();  // a second stop does nothing
}

}  // namespace
}  // namespace kovane::native
