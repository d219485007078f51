// The session with sources that a test drives: a source that stops on its own, the keystroke
// track's times and the pictures repeated while drawing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "bridge/EventEmitter.h"
#include "capture/CaptureSession.h"
#include "capture/CursorTrack.h"
#include "capture/SyntheticCamera.h"
#include "host/database/temp_dir.h"
#include "native/media_probe.h"
#include "support/pace.h"

namespace kovane::native::capture {
namespace {

// Pictures of 64 x 48 every 33 ms until stopped; a test may end it as the platform would.
class FakeScreen final : public VideoSource {
 public:
  // With `pictures`, sends only while it is not 0 and counts it down (-1 for no end).
  explicit FakeScreen(std::atomic<int>* pictures = nullptr) : pictures_(pictures) {}

  NativeStatus start(SampleHandler onSample, StopHandler onStop) override {
    onStop_ = std::move(onStop);
    thread_ = std::jthread([this, onSample = std::move(onSample)](std::stop_token stopping) {
      std::vector<std::uint8_t> pixels(64 * 48 * 4, 128);
      while (!stopping.stop_requested()) {
        if (pictures_ != nullptr && *pictures_ == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
          continue;
        }
        if (pictures_ != nullptr && *pictures_ > 0) --*pictures_;
        ScreenSample sample;
        sample.bgra = pixels.data();
        sample.stride = 64 * 4;
        sample.width = 64;
        sample.height = 48;
        sample.time = hostNow();
        sample.area = {0, 0, 64, 48};
        sample.missedTicks = missed.load();
        onSample(sample);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
      }
    });
    return {};
  }
  void stop() override { thread_ = {}; }
  void end(const SourceStop& why) { onStop_(why); }

  // Frame times each picture says the source skipped before it.
  std::atomic<std::uint32_t> missed{0};

 private:
  std::atomic<int>* pictures_;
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

// The fake screen's 64 x 48 display as the only one, with no cursor shapes.
void placeOnFakeDisplay(CaptureSession::Platform& platform) {
  platform.pointerProbe = [] { return nullptr; };
  platform.resolveTarget = [](const CaptureSource& source, bool) {
    ResolvedCaptureTarget target;
    target.source = source;
    target.pixels = {0, 0, 64, 48};
    return NativeResult<ResolvedCaptureTarget>(target);
  };
  platform.globalSpace = [] { return NativeResult<GlobalSpace>(GlobalSpace{{0, 0, 64, 48}, 1}); };
}

// Lets the fake screen send without end, and returns once its first picture has been handed to
// the session (the screen's second count comes after that hand-over has returned).
void sendAndAwaitFirstPicture(std::atomic<int>& pictures) {
  constexpr int kPlenty = 1'000'000;
  pictures = kPlenty;
  while (pictures > kPlenty - 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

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
      {"a window's pictures stop for another reason",
       CaptureSource::Type::window,
       false,
       {SourceStop::Kind::other, "the screen could not be read"},
       ErrorCode::windowUnavailable,
       "The captured window is no longer available: the screen could not be read"},
      {"a window recording's sound server gone",
       CaptureSource::Type::window,
       true,
       {SourceStop::Kind::other, "the sound server went away"},
       ErrorCode::recordingFailed,
       "The capture stream stopped: the sound server went away"},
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
    std::atomic<int> pictures{0};
    CaptureSession::Platform platform;
    platform.videoSource = [&](const CaptureConfiguration&, const ResolvedCaptureTarget&) {
      auto made = std::make_unique<FakeScreen>(&pictures);
      screen = made.get();
      return made;
    };
    platform.systemAudioSource = [&] {
      auto made = std::make_unique<FakeSound>();
      sound = made.get();
      return made;
    };
    placeOnFakeDisplay(platform);
    auto session = CaptureSession::make(config, platform);
    ASSERT_TRUE(session) << session.error().message;
    Reports reports;
    (*session)->setInterruptionReporter([&](ErrorCode code, const std::string& message) {
      std::lock_guard guard(reports.lock);
      reports.seen.emplace_back(code, message);
      reports.arrived.notify_all();
    });
    ASSERT_TRUE((*session)->start());
    // The movie has a picture before the source stops.
    sendAndAwaitFirstPicture(pictures);
    if (c.fromSound) {
      sound->end(c.stop);
    } else {
      screen->end(c.stop);
    }
    // A second stop of any source after the first is not reported again.
    screen->end({SourceStop::Kind::other, "again"});
    {
      std::unique_lock guard(reports.lock);
      reports.arrived.wait_for(guard, kovane::testing::scaled(std::chrono::seconds(5)),
                               [&] { return !reports.seen.empty(); });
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

// A keyboard the test presses; the monitor's thread runs it.
class FakeKeys final : public KeySource {
 public:
  void run(const std::function<void(const KeyPress&)>& onPress) override {
    std::unique_lock guard(lock_);
    while (!stop_) {
      changed_.wait(guard, [this] { return stop_ || !pending_.empty(); });
      while (!pending_.empty()) {
        const auto press = pending_.front();
        pending_.erase(pending_.begin());
        guard.unlock();
        onPress(press);
        guard.lock();
        ++handled_;
        changed_.notify_all();
      }
    }
  }
  void stop() override {
    std::lock_guard guard(lock_);
    stop_ = true;
    changed_.notify_all();
  }
  // Returns once the monitor has handled the press.
  void press(const KeyPress& key) {
    std::unique_lock guard(lock_);
    pending_.push_back(key);
    const int target = handled_ + static_cast<int>(pending_.size());
    changed_.notify_all();
    changed_.wait(guard, [&] { return handled_ >= target || stop_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<KeyPress> pending_;
  int handled_ = 0;
  bool stop_ = false;
};

KeyPress ctrl(const char* letter) {
  KeyPress press;
  press.characters = letter;
  press.control = true;
  return press;
}

// A display recording of the fake screen with the given effects; the test's keyboard is kept.
struct FakeRecording {
  kovane::testing::TempDir dir;
  CaptureConfiguration config;
  CaptureSession::Platform platform;
  FakeKeys* keys = nullptr;
  bool keysOffered = true;
  std::atomic<int> pictures{-1};  // how many the screen sends; -1 for no end

  explicit FakeRecording(const RecordingEffectsSettings& effects) {
    config.sessionId = "fake";
    config.outputURL = dir / "fake.mp4";
    config.source.type = CaptureSource::Type::display;
    config.width = 64;
    config.height = 48;
    config.fps = 30;
    config.bitrate = 100'000;
    config.effects = effects;
    platform.videoSource = [this](const CaptureConfiguration&, const ResolvedCaptureTarget&) {
      return std::make_unique<FakeScreen>(&pictures);
    };
    platform.systemAudioSource = [] { return std::make_unique<FakeSound>(); };
    placeOnFakeDisplay(platform);
    platform.pointer = [] { return std::optional<PointerReading>(PointerReading{32, 24, 0}); };
    platform.keySource = [this]() -> std::expected<std::unique_ptr<KeySource>, KeySourceRefusal> {
      if (!keysOffered) return std::unexpected(KeySourceRefusal::notOffered);
      auto made = std::make_unique<FakeKeys>();
      keys = made.get();
      return made;
    };
  }
};

RecordingEffectsSettings keysOnly() {
  RecordingEffectsSettings settings;
  settings.keystrokes = true;
  return settings;
}

TEST(CaptureSessionKeystrokes, KeysReachTheTrackOnTheMoviesTimeWithoutTheirPauses) {
  FakeRecording r(keysOnly());
  const auto track = r.dir / "keys.jsonl";
  r.config.keystrokeTrackURL = track;
  r.pictures = 0;  // no picture yet: no time origin
  auto session = CaptureSession::make(r.config, r.platform);
  ASSERT_TRUE(session) << session.error().message;
  ASSERT_TRUE((*session)->start());
  ASSERT_NE(r.keys, nullptr);
  r.keys->press(ctrl("a"));  // before the first picture: dropped
  sendAndAwaitFirstPicture(r.pictures);
  // The first picture was taken before this reading of the clock.
  const auto firstSeen = hostNow();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Each moment is known between two readings of the clock.
  const auto beforeB = hostNow();
  r.keys->press(ctrl("b"));
  ASSERT_TRUE((*session)->pause());
  const auto afterPause = hostNow();
  r.keys->press(ctrl("c"));  // inside the pause: dropped
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const auto beforeResume = hostNow();
  ASSERT_TRUE((*session)->resume());
  r.keys->press(ctrl("d"));
  const auto afterD = hostNow();
  ASSERT_TRUE((*session)->finish());

  std::istringstream text(kovane::testing::read_bytes(track));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u) << kovane::testing::read_bytes(track);
  EXPECT_TRUE(lines[0].starts_with("{\"t\":")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(",\"id\":1,\"k\":\"Ctrl+B\"}")) << lines[0];
  EXPECT_TRUE(lines[1].ends_with(",\"id\":3,\"k\":\"Ctrl+D\"}")) << lines[1];
  auto timeOf = [](const std::string& line) { return std::stod(line.substr(5)); };
  // The movie's time starts at its first picture, not at the start or the first key.
  EXPECT_GE(timeOf(lines[0]), seconds(beforeB - firstSeen) - 0.002);
  EXPECT_GT(timeOf(lines[0]), 0.1);
  // The pause (which holds the 400 ms sleep) is cut out of the time between the two keys.
  const double between = timeOf(lines[1]) - timeOf(lines[0]);
  // The track keeps a tenth of a millisecond: keys pressed right before the pause and right after
  // it may stand at the same time, never in the wrong order.
  EXPECT_GE(between, 0);
  EXPECT_LE(between, seconds(afterPause - beforeB) + seconds(afterD - beforeResume) + 0.002);
}

TEST(CaptureSessionKeystrokes, WithoutKeyEventsOnlyATrackFileTheRecordingMadeIsRemoved) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    FakeRecording r(keysOnly());
    r.keysOffered = false;
    const auto track = r.dir / "keys.jsonl";
    if (existing) std::ofstream(track) << "keep\n";
    r.config.keystrokeTrackURL = track;
    auto session = CaptureSession::make(r.config, r.platform);
    ASSERT_TRUE(session);
    ASSERT_TRUE((*session)->start());
    // The movie may have no picture yet; only the track file matters here.
    (void)(*session)->finish();
    if (existing) {
      EXPECT_EQ(kovane::testing::read_bytes(track), "keep\n");
    } else {
      EXPECT_FALSE(std::filesystem::exists(track));
    }
  }
}

// The host's event handler holds each metrics tick up for a while, which widens the moment a
// stop can fall into.
std::atomic<bool> inMetricsTick{false};
std::atomic<int> metricsTickMillis{0};
void slowMetricsHandler(const char* event) {
  if (std::string_view(event).find("\"capture_metrics\"") == std::string_view::npos) return;
  inMetricsTick = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(metricsTickMillis.load()));
}

TEST(CaptureSessionStop, AStopInTheMiddleOfAMetricsTickWaitsForIt) {
  EventEmitter::shared().setHandler(&slowMetricsHandler);
  std::mt19937 random(24);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    FakeRecording r(RecordingEffectsSettings{});
    r.config.effects.reset();
    auto session = CaptureSession::make(r.config, r.platform);
    ASSERT_TRUE(session);
    inMetricsTick = false;
    metricsTickMillis = 40 + static_cast<int>(random() % 40);
    ASSERT_TRUE((*session)->start());
    kovane::testing::wait_until([] { return inMetricsTick.load(); }, std::chrono::seconds(3),
                                std::chrono::milliseconds(10));
    ASSERT_TRUE(inMetricsTick);
    // Somewhere inside the tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % metricsTickMillis));
    const auto finished = (*session)->finish();
    EXPECT_TRUE(finished) << finished.error().message;
  }
  EventEmitter::shared().setHandler(nullptr);
}

// The frames_dropped of each metrics tick, as the host reads them.
std::mutex dropsLock;
std::condition_variable dropsTicked;
std::vector<std::uint64_t> dropsAtTicks;
void keepDrops(const char* event) {
  const auto envelope = nlohmann::json::parse(event, nullptr, false);
  if (envelope.is_discarded() || envelope.value("event", "") != "capture_metrics") return;
  std::lock_guard guard(dropsLock);
  dropsAtTicks.push_back(envelope["data"]["frames_dropped"].get<std::uint64_t>());
  dropsTicked.notify_all();
}
// The drops of the next metrics tick.
std::optional<std::uint64_t> nextDrops() {
  std::unique_lock guard(dropsLock);
  const auto seen = dropsAtTicks.size();
  if (!dropsTicked.wait_for(guard, kovane::testing::scaled(std::chrono::seconds(5)),
                            [&] { return dropsAtTicks.size() > seen; })) {
    return std::nullopt;
  }
  return dropsAtTicks.back();
}

// Frame times a source skipped while the recording was paused were not wanted: not dropped. The
// count is compared across a whole second of the pause, so that a picture a loaded machine really
// dropped while recording is not taken for one.
TEST(CaptureSessionDrops, NothingIsCountedAsDroppedWhilePaused) {
  FakeRecording r(RecordingEffectsSettings{});
  r.config.effects.reset();
  FakeScreen* screen = nullptr;
  r.platform.videoSource = [&](const CaptureConfiguration&, const ResolvedCaptureTarget&) {
    auto made = std::make_unique<FakeScreen>(&r.pictures);
    screen = made.get();
    return made;
  };
  EventEmitter::shared().setHandler(&keepDrops);
  auto session = CaptureSession::make(r.config, r.platform);
  ASSERT_TRUE(session);
  ASSERT_TRUE((*session)->start());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_TRUE((*session)->pause());
  // Pictures taken before the pause have been handled by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  screen->missed = 3;
  const auto before = nextDrops();
  const auto after = nextDrops();
  screen->missed = 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE((*session)->resume());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto finished = (*session)->finish();
  EventEmitter::shared().setHandler(nullptr);
  ASSERT_TRUE(finished);
  ASSERT_TRUE(before && after) << "no metrics ticks while paused";
  EXPECT_EQ(*after, *before);
  EXPECT_GT(finished->framesWritten, 5u);
}

TEST(CaptureSessionEffects, DrawingRepeatsAStillScreensPictureExceptWhilePaused) {
  FakeRecording r(RecordingEffectsSettings{});
  r.config.effects.reset();
  r.pictures = 1;  // then the screen stays still
  auto session = CaptureSession::make(r.config, r.platform);
  ASSERT_TRUE(session);
  ASSERT_TRUE((*session)->start());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE((*session)->setDrawing(true));
  ASSERT_TRUE((*session)->setDrawing(true));  // asked twice: still one repeater
  r.pictures = 1;  // the screen changes once more (the drawing layer appears), then stays still
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE((*session)->pause());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE((*session)->resume());
  const auto finished = (*session)->finish();
  ASSERT_TRUE(finished);
  // Two pictures and about half the frame rate for the second of drawing (a repeat comes 1.5
  // frame times after the last picture); none in the paused second.
  EXPECT_GE(finished->framesWritten, 2u + 8u);
  EXPECT_LE(finished->framesWritten, 2u + 18u);
}

}  // namespace
}  // namespace kovane::native::capture

namespace kovane::native::capture {
namespace {

// Sound in 10 ms blocks, each stamped with the moment its first sample was heard and handed on
// once it is whole, as a sound server does; until stopped. Each sample is made from the moment it
// is heard: a 440 Hz tone at `level` of full scale, or what `sample` says. Sounds of two sources
// line up sample for sample on the host clock.
class ToneSound final : public AudioSource {
 public:
  using Sample = std::function<float(HostTime)>;
  explicit ToneSound(float level)
      : sample_([level](HostTime t) { return level * static_cast<float>(std::sin(2 * M_PI * 440 * seconds(t))); }) {}
  explicit ToneSound(Sample sample) : sample_(std::move(sample)) {}
  NativeStatus start(BlockHandler onBlock, StopHandler onStop) override {
    onStop_ = std::move(onStop);
    thread_ = std::jthread([this, onBlock = std::move(onBlock)](std::stop_token stopping) {
      constexpr int kFrames = 480;
      std::vector<float> block(kFrames * 2);
      HostTime at = hostNow();
      while (!stopping.stop_requested()) {
        const HostTime end = at + kFrames * kNanosPerSecond / 48000;
        if (const HostTime wait = end - hostNow(); wait > 0)
          std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
        for (int i = 0; i < kFrames; ++i) {
          block[i * 2] = block[i * 2 + 1] = sample_(at + i * kNanosPerSecond / 48000);
        }
        onBlock(AudioBlock{block.data(), kFrames, at});
        at = end;
      }
    });
    return {};
  }
  void stop() override { thread_ = {}; }
  // Goes away as an unplugged sound card does: nothing more, and the stop said.
  void end(const SourceStop& why) {
    thread_ = {};
    onStop_(why);
  }

 private:
  const Sample sample_;
  StopHandler onStop_;
  std::jthread thread_;
};

// A recording made, started and finished once its movie holds `wanted` seconds, waited for on the
// recording's own clock; its stop result or the failure.
NativeResult<StopCaptureResult> recordFor(const CaptureConfiguration& config, const CaptureSession::Platform& platform,
                                          double wanted) {
  auto session = CaptureSession::make(config, platform);
  if (!session) return std::unexpected(session.error());
  if (auto started = (*session)->start(); !started) return std::unexpected(started.error());
  while ((*session)->elapsedSeconds() < wanted) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return (*session)->finish();
}

TEST(CaptureSessionSound, TwoLoudSoundsAreMixedIntoOneTrackThatNeverClips) {
  FakeRecording r(RecordingEffectsSettings{});
  r.config.effects.reset();
  r.config.systemAudio = true;
  r.config.microphone = true;
  r.platform.systemAudioSource = [] { return std::make_unique<ToneSound>(0.7f); };
  r.platform.microphoneSource = [](const std::string&, bool) { return std::make_unique<ToneSound>(0.7f); };
  const auto finished = recordFor(r.config, r.platform, 1.5);
  ASSERT_TRUE(finished) << finished.error().message;
  EXPECT_TRUE(finished->hasSystemAudio);
  EXPECT_TRUE(finished->hasMicrophone);

  const auto probe = testing::probeMedia(r.config.outputURL.string(), "-select_streams a");
  ASSERT_FALSE(probe.is_null());
  ASSERT_EQ(probe["streams"].size(), 1u);
  // Each tone alone peaks at -3.1 dB and their plain sum at +2.9 dB; the mix stays below full scale
  // (the limiter's ceiling is -1 dB, and the sound's encoding may overshoot it a little).
  EXPECT_LT(testing::maxVolume(r.config.outputURL, 0), 0.0);
  EXPECT_GT(testing::meanVolume(r.config.outputURL, 0, 0.5, 0.8), -10);
}

// A sound server hands a monitor's sound over before it is heard: a block that comes before the
// first picture may hold what is heard with it. That sound is in the movie from its first moment.
class AheadSound final : public AudioSource {
 public:
  NativeStatus start(BlockHandler onBlock, StopHandler) override {
    thread_ = std::jthread([onBlock = std::move(onBlock)](std::stop_token stopping) {
      constexpr int kFrames = 480;
      // A second of tone at once, heard from now on; then the rest as it is heard.
      std::vector<float> block(48000 * 2);
      for (std::size_t i = 0; i < block.size() / 2; ++i) {
        block[i * 2] = block[i * 2 + 1] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 48000.0));
      }
      HostTime at = hostNow();
      onBlock(AudioBlock{block.data(), 48000, at});
      at += kNanosPerSecond;
      while (!stopping.stop_requested()) {
        if (const HostTime wait = at - kNanosPerSecond / 2 - hostNow(); wait > 0)
          std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
        onBlock(AudioBlock{block.data(), kFrames, at});
        at += kFrames * kNanosPerSecond / 48000;
      }
    });
    return {};
  }
  void stop() override { thread_ = {}; }

 private:
  std::jthread thread_;
};

TEST(CaptureSessionSound, SoundHandedOverBeforeTheFirstPictureIsHeardFromTheMoviesStart) {
  FakeRecording r(RecordingEffectsSettings{});
  r.config.effects.reset();
  r.config.systemAudio = true;
  r.platform.systemAudioSource = [] { return std::make_unique<AheadSound>(); };
  const auto finished = recordFor(r.config, r.platform, 1.0);
  ASSERT_TRUE(finished) << finished.error().message;
  EXPECT_TRUE(finished->hasSystemAudio);
  EXPECT_GT(testing::meanVolume(r.config.outputURL, 0, 0, 0.05), -20);
  EXPECT_GT(testing::meanVolume(r.config.outputURL, 0, 0.05, 0.9), -20);
}

// When a flash and a beep happen, on the recording's clock: the screen picks one of its picture
// times once asked, far enough ahead that the sound has not been made yet.
struct FlashAndBeep {
  std::atomic<HostTime> asked{0};
  std::atomic<HostTime> at{0};
};

// Pictures at exact frame times from its start, dark until the flash and white from it on.
class FlashScreen final : public VideoSource {
 public:
  explicit FlashScreen(FlashAndBeep& flash) : flash_(flash) {}
  NativeStatus start(SampleHandler onSample, StopHandler) override {
    thread_ = std::jthread([this, onSample = std::move(onSample)](std::stop_token stopping) {
      std::vector<std::uint8_t> dark(64 * 48 * 4, 16);
      std::vector<std::uint8_t> white(64 * 48 * 4, 235);
      const HostTime start = hostNow();
      for (std::int64_t n = 0; !stopping.stop_requested(); ++n) {
        const HostTime time = start + n * kNanosPerSecond / 30;
        if (const HostTime wait = time - hostNow(); wait > 0)
          std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
        if (flash_.asked != 0 && flash_.at == 0 && time >= flash_.asked) flash_.at = time + 3 * kNanosPerSecond / 30;
        const bool lit = flash_.at != 0 && time >= flash_.at;
        ScreenSample sample;
        sample.bgra = lit ? white.data() : dark.data();
        sample.stride = 64 * 4;
        sample.width = 64;
        sample.height = 48;
        sample.time = time;
        sample.area = {0, 0, 64, 48};
        onSample(sample);
      }
    });
    return {};
  }
  void stop() override { thread_ = {}; }

 private:
  FlashAndBeep& flash_;
  std::jthread thread_;
};

// Where the movie's first bright picture is, and where its sound first gets loud, in seconds.
double firstBrightPicture(const std::filesystem::path& movie) {
  std::istringstream lines(
      testing::shell("ffprobe -v error -f lavfi 'movie=" + movie.string() +
                     ",signalstats' -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG "
                     "-of csv=p=0"));
  for (std::string line; std::getline(lines, line);) {
    const auto comma = line.find(',');
    if (comma != std::string::npos && std::stod(line.substr(comma + 1)) > 128) return std::stod(line.substr(0, comma));
  }
  return -1;
}

double firstLoudSound(const std::filesystem::path& movie) {
  const auto raw = testing::shell("ffmpeg -v error -i '" + movie.string() + "' -map 0:a -ac 1 -ar 48000 -f f32le -");
  const std::size_t samples = raw.size() / sizeof(float);
  constexpr std::size_t kWindow = 48;  // a millisecond
  for (std::size_t from = 0; from + kWindow <= samples; from += kWindow) {
    double energy = 0;
    for (std::size_t i = from; i < from + kWindow; ++i) {
      float v = 0;
      std::memcpy(&v, raw.data() + i * sizeof(float), sizeof v);
      energy += v * v;
    }
    // A tenth of the tone's power: well above the encoding's spread before a sharp onset.
    if (energy / kWindow > 0.0125) return static_cast<double>(from) / 48000;
  }
  return -1;
}

// A flash on the screen and a beep heard at the same moment are at the same moment in the movie:
// the picture at the time it was taken, the sound at the time it was heard.
TEST(CaptureSessionSound, APictureAndTheSoundHeardWithItAreTogetherInTheMovie) {
  FakeRecording r(RecordingEffectsSettings{});
  r.config.effects.reset();
  r.config.systemAudio = true;
  FlashAndBeep flash;
  r.platform.videoSource = [&](const CaptureConfiguration&, const ResolvedCaptureTarget&) {
    return std::make_unique<FlashScreen>(flash);
  };
  // Silent until the flash, a 1 kHz tone from its very sample on.
  r.platform.systemAudioSource = [&] {
    return std::make_unique<ToneSound>([&flash](HostTime t) {
      const HostTime beep = flash.at;
      return beep != 0 && t >= beep ? 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * seconds(t - beep))) : 0.0f;
    });
  };
  auto session = CaptureSession::make(r.config, r.platform);
  ASSERT_TRUE(session) << session.error().message;
  ASSERT_TRUE((*session)->start());
  while ((*session)->elapsedSeconds() < 0.5) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  flash.asked = hostNow();
  while (flash.at == 0 || hostNow() < flash.at + kNanosPerSecond / 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto finished = (*session)->finish();
  ASSERT_TRUE(finished) << finished.error().message;
  const double picture = firstBrightPicture(r.config.outputURL);
  const double sound = firstLoudSound(r.config.outputURL);
  ASSERT_GT(picture, 0);
  ASSERT_GT(sound, 0);
  EXPECT_NEAR(sound, picture, 0.005);
}

// The pointer as the test sets it, and how often each setting was read (a line was sampled).
struct TestPointer {
  std::mutex lock;
  std::condition_variable read;
  PointerReading reading;
  int readsSinceSet = 0;
  int readsOutside = 0;

  void set(PointerReading now) {
    std::lock_guard guard(lock);
    reading = now;
    readsSinceSet = 0;
  }
  // Waits until the setting has been read.
  void awaitRead() {
    std::unique_lock guard(lock);
    read.wait(guard, [&] { return readsSinceSet > 0; });
  }
};

class FakePointer final : public PointerProbe {
 public:
  explicit FakePointer(TestPointer& state) : state_(state) {}
  std::optional<PointerReading> position() override {
    std::lock_guard guard(state_.lock);
    ++state_.readsSinceSet;
    if (state_.reading.x >= 64 || state_.reading.y >= 48) ++state_.readsOutside;
    state_.read.notify_all();
    return state_.reading;
  }
  std::pair<std::string, double> shape() override { return {"ibeam", 12}; }

 private:
  TestPointer& state_;
};

std::vector<CursorSample> readTrack(const std::filesystem::path& path) {
  std::vector<CursorSample> lines;
  std::istringstream text(kovane::testing::read_bytes(path));
  for (std::string line; std::getline(text, line);) {
    if (auto sample = CursorSample::fromLine(line)) lines.push_back(*sample);
  }
  return lines;
}

// A line for every picture handed to the movie, with the buttons that changed since the line
// before: a click that went down and up between two lines is in neither.
TEST(CaptureSessionCursor, EachPictureGetsALineWithTheButtonsThatChangedSinceTheLast) {
  FakeRecording r(RecordingEffectsSettings{});
  r.config.effects.reset();
  r.config.cursorTrackURL = r.dir / "cursor.jsonl";
  r.pictures = 0;
  TestPointer pointer;
  r.platform.pointerProbe = [&] { return std::make_unique<FakePointer>(pointer); };
  auto session = CaptureSession::make(r.config, r.platform);
  ASSERT_TRUE(session) << session.error().message;
  ASSERT_TRUE((*session)->start());
  struct Step {
    const char* name;
    PointerReading pointer;
    std::optional<std::string> down;
    std::optional<std::string> up;
  };
  const Step steps[] = {
      {"first picture", {10, 10, 0}, std::nullopt, std::nullopt},
      {"pressed and released since: nothing", {12, 10, 0}, std::nullopt, std::nullopt},
      {"left down", {14, 10, 1}, "left", std::nullopt},
      {"right down too", {16, 10, 3}, "right", std::nullopt},
      {"both up: the left named", {18, 10, 0}, std::nullopt, "left"},
      {"outside: no line, the buttons not followed", {100, 100, 1}, std::nullopt, std::nullopt},
      {"left down inside", {20, 10, 1}, "left", std::nullopt},
  };
  for (const auto& step : steps) {
    pointer.set(step.pointer);
    r.pictures = 1;
    pointer.awaitRead();
  }
  const auto finished = (*session)->finish();
  ASSERT_TRUE(finished) << finished.error().message;

  const auto lines = readTrack(*r.config.cursorTrackURL);
  // A still screen's picture sent again in between is a picture too: its line reads the pointer
  // as the step before left it, so each step's keys are on the first line that shows its place.
  std::size_t at = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.pointer.x > 64) continue;
    const double x = step.pointer.x / 64.0;
    while (at < lines.size() && std::abs(lines[at].x - x) > 1e-3) ++at;
    ASSERT_LT(at, lines.size());
    EXPECT_EQ(lines[at].down, step.down);
    EXPECT_EQ(lines[at].up, step.up);
    EXPECT_EQ(lines[at].cursor, "ibeam");
    EXPECT_EQ(lines[at].size, 12 / 48.0);
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().t, 0);
  for (const auto& line : lines) EXPECT_LE(line.x, 1.0);
  // Every picture in the movie has its line, but those handed over while the pointer was outside.
  if (finished->framesDropped == 0) {
    EXPECT_EQ(lines.size() + static_cast<std::size_t>(pointer.readsOutside), finished->framesWritten);
  }
}

// A video capture device's recording with the synthetic camera standing in for its pictures.
struct DeviceRecording {
  kovane::testing::TempDir dir;
  CaptureConfiguration config;
  CaptureSession::Platform platform;
  std::vector<std::string> soundsAskedFor;

  DeviceRecording() {
    config.sessionId = "device";
    config.outputURL = dir / "device.mp4";
    config.source.type = CaptureSource::Type::device;
    config.source.deviceId = "usb-0000:00:14.0-2";
    config.width = 64;
    config.height = 48;
    config.fps = 30;
    config.bitrate = 100'000;
    config.systemAudio = true;
    platform.cameraFeed = [](const std::optional<std::string>&, bool, bool, bool) {
      SyntheticCameraOptions options;
      options.width = 64;
      options.height = 48;
      return NativeResult<std::unique_ptr<CameraFeed>>(CameraFeed::over(makeSyntheticStream(options)));
    };
  }
};

TEST(CaptureSessionSound, ADevicesOwnSoundIsItsSystemSoundAndWithoutOneOnlyItsPictureIsRecorded) {
  struct Case {
    const char* name;
    bool systemAudio;
    bool deviceHasSound;
    bool soundAskedFor;
    bool heard;
  };
  const Case cases[] = {
      {"a device with its sound", true, true, true, true},
      {"a device without sound of its own", true, false, true, false},
      {"system sound not asked for", false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceRecording r;
    r.config.systemAudio = c.systemAudio;
    r.platform.deviceSound = [&](const std::string& deviceId) -> std::unique_ptr<AudioSource> {
      r.soundsAskedFor.push_back(deviceId);
      if (!c.deviceHasSound) return nullptr;
      return std::make_unique<ToneSound>(0.5f);
    };
    const auto finished = recordFor(r.config, r.platform, 1.5);
    ASSERT_TRUE(finished) << finished.error().message;
    EXPECT_EQ(finished->hasSystemAudio, c.heard);
    EXPECT_EQ(r.soundsAskedFor,
              c.soundAskedFor ? std::vector<std::string>{r.config.source.deviceId} : std::vector<std::string>{});
    const double loudness = testing::meanVolume(r.config.outputURL, 0, 0.5, 0.8);
    if (c.heard) {
      EXPECT_GT(loudness, -20);
    } else {
      EXPECT_LT(loudness, -80);
    }
  }
}

// An unplugged device is told by its pictures; its sound card going first only leaves silence.
TEST(CaptureSessionSound, ADevicesSoundThatGoesAwayLeavesSilenceAndTheRecordingGoesOn) {
  DeviceRecording r;
  ToneSound* tone = nullptr;
  r.platform.deviceSound = [&](const std::string&) -> std::unique_ptr<AudioSource> {
    auto made = std::make_unique<ToneSound>(0.5f);
    tone = made.get();
    return made;
  };
  auto session = CaptureSession::make(r.config, r.platform);
  ASSERT_TRUE(session) << session.error().message;
  Reports reports;
  (*session)->setInterruptionReporter([&](ErrorCode code, const std::string& message) {
    std::lock_guard guard(reports.lock);
    reports.seen.emplace_back(code, message);
  });
  ASSERT_TRUE((*session)->start());
  while ((*session)->elapsedSeconds() < 1.0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  tone->end({SourceStop::Kind::other, "the sound source went away"});
  const double goneAt = (*session)->elapsedSeconds();
  while ((*session)->elapsedSeconds() < goneAt + 1.5) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto finished = (*session)->finish();
  ASSERT_TRUE(finished) << finished.error().message;
  EXPECT_TRUE(finished->hasSystemAudio);
  {
    std::lock_guard guard(reports.lock);
    EXPECT_TRUE(reports.seen.empty()) << reports.seen.front().second;
  }
  EXPECT_GT(testing::meanVolume(r.config.outputURL, 0, 0.3, goneAt - 0.5), -20);
  EXPECT_LT(testing::meanVolume(r.config.outputURL, 0, goneAt + 0.3, 0.8), -80);
}

}  // namespace
}  // namespace kovane::native::capture
