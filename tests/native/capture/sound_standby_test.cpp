// Sound streams opened ahead of a recording: the recording that takes one gets the last moments it
// heard and then every block; what is not asked for again, or not taken in time, is closed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/SoundStandby.h"
#include "platform/pulse/PulseRecorder.h"
#include "support/pace.h"

namespace kovane::native::capture {
namespace {

using namespace std::chrono_literals;

// A stream the test feeds by hand.
struct Feed {
  std::string source;
  bool pinned = false;
  // Both handlers are empty until the stream is started, so a test may call play() or onStop only
  // after that.
  AudioSource::BlockHandler onBlock;
  AudioSource::StopHandler onStop;
  // Atomic because a stream that is not taken in time is stopped while the test's thread is only
  // watching.
  std::atomic<bool> stopped{false};
  // Two samples to a frame. The block points into a local vector, so whoever wants to keep the
  // sound must copy it before the handler returns.
  void play(HostTime time, int frames) {
    const std::vector<float> samples(static_cast<std::size_t>(frames) * 2, 0.5f);
    onBlock({samples.data(), frames, time});
  }
};

// Shares its feed with the test, which can thus still look at it after the standby has destroyed
// the source.
class FedSource final : public AudioSource {
 public:
  explicit FedSource(std::shared_ptr<Feed> feed) : feed_(std::move(feed)) {}
  NativeStatus start(BlockHandler onBlock, StopHandler onStop) override {
    feed_->onBlock = std::move(onBlock);
    feed_->onStop = std::move(onStop);
    return {};
  }
  void stop() override { feed_->stopped = true; }

 private:
  std::shared_ptr<Feed> feed_;
};

// Keeps the feeds in the order they were opened. The opener holds a pointer to this object, so
// each test declares it before the standby that calls it.
struct Opened {
  std::mutex lock;
  std::vector<std::shared_ptr<Feed>> feeds;
  SoundStandby::Opener opener() {
    return [this](const std::string& source, bool pinned) {
      auto feed = std::make_shared<Feed>();
      feed->source = source;
      feed->pinned = pinned;
      std::lock_guard guard(lock);
      feeds.push_back(feed);
      return std::make_unique<FedSource>(feed);
    };
  }
};

// One millisecond in host time, which counts nanoseconds.
constexpr HostTime kStandbyMs = 1'000'000;

TEST(SoundStandby, TheTakerGetsTheLastHalfSecondHeardThenEveryBlock) {
  Opened opened;
  SoundStandby standby(opened.opener(), 60'000 * kStandbyMs);
  standby.prepare(recordingSounds(true, true, std::nullopt));
  ASSERT_EQ(opened.feeds.size(), 2u);
  auto& system = *opened.feeds[0];
  EXPECT_EQ(system.source, pulse::kDefaultMonitor);
  EXPECT_FALSE(system.pinned);
  // A second and a half heard before the recording takes it, 100 ms a block.
  for (int i = 0; i < 15; ++i) system.play(i * 100 * kStandbyMs, 4800);

  // Asking for a source that was never prepared gives nothing and leaves the kept ones alone.
  EXPECT_EQ(standby.take("other", false), nullptr);
  auto taken = standby.take(pulse::kDefaultMonitor, false);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(standby.take(pulse::kDefaultMonitor, false), nullptr) << "a stream is taken once";
  std::vector<HostTime> got;
  ASSERT_TRUE(taken->start([&](const AudioBlock& block) { got.push_back(block.time); }, [](const SourceStop&) {}));
  system.play(1500 * kStandbyMs, 4800);
  // The fifteen blocks heard start at 0 to 1400 ms and end at 1500. The last half second therefore
  // begins at 1000, which gives five kept blocks, and the one at 1500 arrives live after them.
  EXPECT_EQ(got, (std::vector<HostTime>{1000 * kStandbyMs, 1100 * kStandbyMs, 1200 * kStandbyMs, 1300 * kStandbyMs,
                                        1400 * kStandbyMs, 1500 * kStandbyMs}));
  taken->stop();
  EXPECT_TRUE(system.stopped);
  EXPECT_FALSE(opened.feeds[1]->stopped) << "the microphone is still kept";
}

TEST(SoundStandby, OnlyTheSoundsAskedForAreKeptAndAStreamThatEndedIsNotHandedOn) {
  Opened opened;
  SoundStandby standby(opened.opener(), 60'000 * kStandbyMs);
  standby.prepare(recordingSounds(true, true, std::string("desk-mic")));
  // The system sound is no longer asked for and is closed, while the microphone matches in name
  // and pinning and stays open.
  standby.prepare(recordingSounds(false, true, std::string("desk-mic")));
  ASSERT_EQ(opened.feeds.size(), 2u) << "the microphone asked for again is the one already open";
  EXPECT_TRUE(opened.feeds[0]->stopped);
  auto& microphone = *opened.feeds[1];
  EXPECT_EQ(microphone.source, "desk-mic");
  EXPECT_TRUE(microphone.pinned);
  EXPECT_EQ(standby.take("desk-mic", false), nullptr) << "an unpinned stream is another one";

  // Ends the stream as a source would by itself. The right name and pinning then no longer get it,
  // and the standby stops it.
  microphone.onStop({SourceStop::Kind::other, "unplugged"});
  EXPECT_EQ(standby.take("desk-mic", true), nullptr);
  EXPECT_TRUE(microphone.stopped);
}

TEST(SoundStandby, AStreamNotTakenInTimeIsClosed) {
  Opened opened;
  // Kept for 50 ms only. The five seconds below are just a limit, as the wait ends once the stream
  // is stopped.
  SoundStandby standby(opened.opener(), 50 * kStandbyMs);
  standby.prepare(recordingSounds(true, false, std::nullopt));
  ASSERT_EQ(opened.feeds.size(), 1u);
  EXPECT_TRUE(kovane::testing::wait_until([&] { return opened.feeds[0]->stopped.load(); }, 5000ms));
  EXPECT_EQ(standby.take(pulse::kDefaultMonitor, false), nullptr);
}

}  // namespace
}  // namespace kovane::native::capture
