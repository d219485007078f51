// The session's reaction to a source that stops on its own, with sources that a test drives.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "capture/CaptureSession.h"
#include "host/database/temp_dir.h"

namespace kovane::native::capture {
namespace {

// Pictures of 64 x 48 every 33 ms until stopped; a test may end it as the platform would.
class FakeScreen final : public VideoSource {
 public:
  NativeStatus start(SampleHandler onSample, StopHandler onStop) override {
    onStop_ = std::move(onStop);
    thread_ = std::jthread([this, onSample = std::move(onSample)](std::stop_token stopping) {
      std::vector<std::uint8_t> pixels(64 * 48 * 4, 128);
      while (!stopping.stop_requested()) {
        ScreenSample sample;
        sample.bgra = pixels.data();
        sample.stride = 64 * 4;
        sample.width = 64;
        sample.height = 48;
        sample.time = hostNow();
        sample.area = {0, 0, 64, 48};
        onSample(sample);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
      }
    });
    return {};
  }
  void stop() override { thread_ = {}; }
  void end(const SourceStop& why) { onStop_(why); }

 private:
  StopHandler onStop_;
  std::jthread thread_;
};

class FakeSound final : public AudioSource {
 public:
  NativeStatus start(BlockHandler, StopHandler onStop) override {
    onStop_ = std::move(onStop);
    return {};
  }
  void stop() override {}
  void end(const SourceStop& why) { onStop_(why); }

 private:
  StopHandler onStop_;
};

struct Reports {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::pair<ErrorCode, std::string>> seen;
};

TEST(CaptureSession, ASourceThatStopsIsReportedOnceWithItsMeaning) {
  struct Case {
    const char* name;
    CaptureSource::Type kind;
    bool fromSound;
    SourceStop stop;
    ErrorCode code;
    const char* message;
  };
  const Case cases[] = {
      {"sound server gone",
       CaptureSource::Type::display,
       true,
       {SourceStop::Kind::other, "the sound server went away"},
       ErrorCode::recordingFailed,
       "The capture stream stopped: the sound server went away"},
      {"display gone",
       CaptureSource::Type::area,
       false,
       {SourceStop::Kind::displayGone, "the display was disconnected"},
       ErrorCode::displayUnavailable,
       "The captured display is no longer available: the display was disconnected"},
      {"window gone",
       CaptureSource::Type::window,
       false,
       {SourceStop::Kind::windowGone, "the window was closed"},
       ErrorCode::windowUnavailable,
       "The captured window is no longer available: the window was closed"},
      {"access revoked",
       CaptureSource::Type::display,
       false,
       {SourceStop::Kind::accessRevoked, "refused"},
       ErrorCode::screenPermissionDenied,
       "Screen recording permission was revoked: refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kovane::testing::TempDir dir;
    CaptureConfiguration config;
    config.sessionId = "fake";
    config.outputURL = dir / "fake.mp4";
    config.source.type = c.kind;
    config.width = 64;
    config.height = 48;
    config.bitrate = 100'000;
    config.systemAudio = true;
    FakeScreen* screen = nullptr;
    FakeSound* sound = nullptr;
    CaptureSession::Platform platform;
    platform.videoSource = [&](const CaptureConfiguration&, const ResolvedCaptureTarget&) {
      auto made = std::make_unique<FakeScreen>();
      screen = made.get();
      return made;
    };
    platform.systemAudioSource = [&] {
      auto made = std::make_unique<FakeSound>();
      sound = made.get();
      return made;
    };
    platform.cursorShapes = [] { return nullptr; };
    platform.resolveTarget = [](const CaptureSource& source, bool) {
      ResolvedCaptureTarget target;
      target.source = source;
      target.pixels = {0, 0, 64, 48};
      return NativeResult<ResolvedCaptureTarget>(target);
    };
    platform.globalSpace = [] { return NativeResult<GlobalSpace>(GlobalSpace{{0, 0, 64, 48}, 1}); };
    auto session = CaptureSession::make(config, platform);
    ASSERT_TRUE(session) << session.error().message;
    Reports reports;
    (*session)->setInterruptionReporter([&](ErrorCode code, const std::string& message) {
      std::lock_guard guard(reports.lock);
      reports.seen.emplace_back(code, message);
      reports.arrived.notify_all();
    });
    ASSERT_TRUE((*session)->start());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (c.fromSound) {
      sound->end(c.stop);
    } else {
      screen->end(c.stop);
    }
    // A second stop of any source after the first is not reported again.
    screen->end({SourceStop::Kind::other, "again"});
    {
      std::unique_lock guard(reports.lock);
      reports.arrived.wait_for(guard, std::chrono::seconds(5), [&] { return !reports.seen.empty(); });
      ASSERT_EQ(reports.seen.size(), 1u);
      EXPECT_EQ(reports.seen[0].first, c.code);
      EXPECT_EQ(reports.seen[0].second, c.message);
    }
    const auto finished = (*session)->finish();
    ASSERT_TRUE(finished) << finished.error().message;
    EXPECT_GT(finished->framesWritten, 0u);
    EXPECT_FALSE(finished->hasSystemAudio);
  }
}

}  // namespace
}  // namespace kovane::native::capture
