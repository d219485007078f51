// The recording's sounds mixed as they arrive: each block in its place, the sum of two loud
// sounds kept below the limiter's ceiling, a sound alone untouched where the recording began with
// it alone, and the mix handed on in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "capture/LiveSoundMix.h"
#include "render/PeakLimiter.h"

namespace kovane::native::capture {
namespace {

// What the sink received, frame by frame from place 0 (left channel), and whether every block
// began where the one before ended.
struct Received {
  std::vector<float> left;
  bool inOrder = true;
};

LiveSoundMix::Sink into(Received& received) {
  return [&received](const float* samples, int frames, std::int64_t place) {
    received.inOrder = received.inOrder && place == static_cast<std::int64_t>(received.left.size());
    for (int i = 0; i < frames; ++i) received.left.push_back(samples[i * 2]);
  };
}

// A block of `frames` stereo frames all at `value`.
std::vector<float> constant(int frames, float value) {
  return std::vector<float>(static_cast<std::size_t>(frames) * 2, value);
}

void add(LiveSoundMix& mix, AudioKind kind, const std::vector<float>& block, std::int64_t place) {
  mix.add(kind, block.data(), static_cast<int>(block.size() / 2), place);
}

constexpr auto kSystem = AudioKind::systemAudio;
constexpr auto kMicrophone = AudioKind::microphone;

TEST(LiveSoundMix, TwoSoundsAreSummedAndTheSumNeverClips) {
  const float ceiling = render::PeakLimiter::kCeiling;
  struct Case {
    const char* name;
    float system;
    float microphone;
    float low;  // the mixed value lies in [low, high]
    float high;
  };
  const Case cases[] = {
      {"quiet sounds add up exactly", 0.2f, 0.3f, 0.5f, 0.5f},
      {"two loud sounds are turned down to the ceiling", 0.9f, 0.9f, ceiling * 0.85f, ceiling},
      {"two loud sounds of opposite sign too", -0.9f, -0.7f, -ceiling, -ceiling * 0.85f},
      {"a loud sound over digital silence is left alone", 0.95f, 0.0f, 0.95f, 0.95f},
      {"a sum that cancels is silence", 0.8f, -0.8f, 0.0f, 0.0f},
  };
  // Past the first half second, where the ceiling starts lower.
  const std::int64_t at = LiveSoundMix::kRate / 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Received received;
    LiveSoundMix mix(into(received));
    add(mix, kSystem, constant(4800, c.system), at);
    add(mix, kMicrophone, constant(4800, c.microphone), at);
    mix.handOn(at + 4800);
    mix.finish();
    ASSERT_EQ(received.left.size(), static_cast<std::size_t>(at + 4800));
    for (std::int64_t i = at; i < at + 4800; ++i) {
      ASSERT_GE(received.left[static_cast<std::size_t>(i)], c.low) << i;
      ASSERT_LE(received.left[static_cast<std::size_t>(i)], c.high) << i;
    }
  }
}

TEST(LiveSoundMix, AGapInOneSoundAfterTheyMetDoesNotLetTheOtherThroughAtFullScale) {
  // Both sounds are loud from `met` (past the first half second, where the ceiling starts lower);
  // one of them misses the 100 ms block from `gap`, dropped or handed over after its place was
  // handed on. Before `met` the other sound plays alone and is left as it came.
  constexpr std::int64_t kBlock = LiveSoundMix::kRate / 10;
  constexpr std::int64_t met = LiveSoundMix::kRate;
  constexpr std::int64_t gap = met + 3 * kBlock;
  constexpr std::int64_t end = met + 8 * kBlock;
  struct Case {
    const char* name;
    AudioKind missing;
    bool late;  // the missing block comes after its place was handed on, rather than never
  };
  const Case cases[] = {
      {"the microphone drops a block", kMicrophone, false},
      {"the microphone hands a block over late", kMicrophone, true},
      {"system sound drops a block", kSystem, false},
      {"system sound hands a block over late", kSystem, true},
  };
  const float loud = 0.95f;
  const float ceiling = render::PeakLimiter::kCeiling;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const AudioKind other = c.missing == kSystem ? kMicrophone : kSystem;
    Received received;
    LiveSoundMix mix(into(received));
    for (std::int64_t at = 0; at < end; at += kBlock) {
      add(mix, other, constant(kBlock, loud), at);
      if (at >= met && at != gap) add(mix, c.missing, constant(kBlock, loud), at);
      mix.handOn(at + kBlock);
      if (at == gap + kBlock && c.late) add(mix, c.missing, constant(kBlock, loud), gap);
    }
    mix.finish();
    ASSERT_EQ(received.left.size(), static_cast<std::size_t>(end));
    // Untouched until the limiter starts turning down ahead of the meeting (20 ms is more than
    // its look-ahead).
    for (std::int64_t i = 0; i < met - LiveSoundMix::kRate / 50; ++i) {
      ASSERT_EQ(received.left[static_cast<std::size_t>(i)], loud) << i;
    }
    for (std::int64_t i = met; i < end; ++i) ASSERT_LE(received.left[static_cast<std::size_t>(i)], ceiling) << i;
    // The gap carries the other sound, turned down, not silence: near the ceiling once the gain has
    // come back up from the sum (80 ms in, before it turns down again for the next block).
    EXPECT_GT(received.left[static_cast<std::size_t>(gap + kBlock * 4 / 5)], ceiling * 0.85f);
  }
}

TEST(LiveSoundMix, ASoundAlonePassesAsItCameOnlyInARecordingThatBeganWithIt) {
  // A loud system sound from `at`, after silence; the microphone sends digital silence (heard,
  // never sounding) or nothing yet. A recording of both sounds limits it from its first sample,
  // as it will once the microphone comes in (their streams begin some milliseconds apart).
  const float ceiling = render::PeakLimiter::kCeiling;
  constexpr std::int64_t at = LiveSoundMix::kRate / 2 + 333;
  struct Case {
    const char* name;
    LiveSoundMix::Began began;
    bool microphoneSends;
    bool asItCame;
  };
  const Case cases[] = {
      {"a recording of one sound, the other switched on and silent", LiveSoundMix::Began::withOneSound, true, true},
      {"a recording of both, the microphone silent", LiveSoundMix::Began::withBothSounds, true, false},
      {"a recording of both, the microphone not yet come in", LiveSoundMix::Began::withBothSounds, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Received received;
    LiveSoundMix mix(into(received), c.began);
    for (std::int64_t block = 0; block < 2 * LiveSoundMix::kRate; block += 4800) {
      std::vector<float> system = constant(4800, 0.0f);
      for (std::int64_t i = std::max<std::int64_t>(at - block, 0); i < 4800; ++i) {
        system[static_cast<std::size_t>(i) * 2] = system[static_cast<std::size_t>(i) * 2 + 1] = 0.95f;
      }
      add(mix, kSystem, system, block);
      if (c.microphoneSends) add(mix, kMicrophone, constant(4800, 0.0f), block);
      mix.handOn(block + 4800);
    }
    mix.finish();
    ASSERT_EQ(received.left.size(), static_cast<std::size_t>(2 * LiveSoundMix::kRate));
    for (std::size_t i = 0; i < received.left.size(); ++i) {
      const float came = static_cast<std::int64_t>(i) < at ? 0.0f : 0.95f;
      if (c.asItCame) {
        ASSERT_EQ(received.left[i], came) << i;
      } else {
        ASSERT_LE(received.left[i], std::min(came, ceiling)) << i;
      }
    }
    // Turned down to the ceiling, not to silence, once the limiter has settled on it.
    if (!c.asItCame) {
      EXPECT_GT(received.left.back(), ceiling * 0.85f);
    }
  }
}

TEST(LiveSoundMix, TheSinkRunsTheLimitersLookAheadBehindUntilTheEnd) {
  Received received;
  LiveSoundMix mix(into(received));
  add(mix, kSystem, constant(4800, 0.25f), 0);
  mix.handOn(4800);
  EXPECT_EQ(received.left.size(), 4800 - render::PeakLimiter::kLatency);
  mix.finish();
  EXPECT_EQ(received.left.size(), 4800u);
  EXPECT_TRUE(received.inOrder);
}

TEST(LiveSoundMix, ASoundAloneReachesTheMixUnchangedAtItsPlace) {
  Received received;
  LiveSoundMix mix(into(received));
  std::vector<float> ramp(960 * 2);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i / 2) / 960.0f;  // up to almost 1
  add(mix, kMicrophone, ramp, 100);
  mix.handOn(1060);
  mix.finish();
  ASSERT_EQ(received.left.size(), 1060u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(received.left[i], 0.0f) << i;
  for (int i = 0; i < 960; ++i) ASSERT_EQ(received.left[100 + i], ramp[static_cast<std::size_t>(i) * 2]) << i;
  EXPECT_TRUE(mix.heard(kMicrophone));
  EXPECT_FALSE(mix.heard(kSystem));
}

TEST(LiveSoundMix, ASoundsBlocksKeepInARowWithinTheClocksJitter) {
  // The first block covers 0..480, the second is 1500 frames long.
  struct Case {
    const char* name;
    std::int64_t secondAt;
    std::int64_t expectedStart;  // where the second block's kept frames lie in the mix
    std::int64_t expectedEnd;
  };
  const Case cases[] = {
      {"a few frames late: follows directly", 490, 480, 1980},
      {"a few frames early: follows directly, nothing lost", 470, 480, 1980},
      {"20 ms late: still follows directly", 480 + 960, 480, 1980},
      {"later than 20 ms: silence before it", 480 + 961, 480 + 961, 480 + 961 + 1500},
      {"earlier than 20 ms: its overlap is lost", 480 - 961, 480, 480 - 961 + 1500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Received received;
    LiveSoundMix mix(into(received));
    add(mix, kSystem, constant(480, 0.25f), 0);
    add(mix, kSystem, constant(1500, 0.5f), c.secondAt);
    mix.handOn(3000);
    mix.finish();
    ASSERT_EQ(received.left.size(), 3000u);
    for (std::int64_t i = 0; i < 3000; ++i) {
      const float expected = i < 480 ? 0.25f : (i >= c.expectedStart && i < c.expectedEnd ? 0.5f : 0.0f);
      ASSERT_EQ(received.left[static_cast<std::size_t>(i)], expected) << i;
    }
    EXPECT_EQ(mix.reached(kSystem), c.expectedEnd);
  }
}

TEST(LiveSoundMix, WhatComesAfterItsPlaceWasHandedOnLosesOnlyThatPart) {
  Received received;
  LiveSoundMix mix(into(received));
  mix.handOn(1000);
  add(mix, kMicrophone, constant(480, 0.5f), 300);  // wholly before: lost
  add(mix, kSystem, constant(480, 0.25f), 800);     // straddles: its last 280 frames stay
  mix.handOn(2000);
  mix.finish();
  ASSERT_EQ(received.left.size(), 2000u);
  EXPECT_TRUE(received.inOrder);
  for (std::int64_t i = 1000; i < 2000; ++i) {
    ASSERT_EQ(received.left[static_cast<std::size_t>(i)], i < 1280 ? 0.25f : 0.0f) << i;
  }
  // Handing on again up to where it already is changes nothing.
  mix.handOn(1500);
  EXPECT_EQ(received.left.size(), 2000u);
}

TEST(LiveSoundMix, ASoundFarAheadHandsOnTheOldestMixToMakeRoom) {
  Received received;
  const std::int64_t capacity = LiveSoundMix::kRate;  // one second
  LiveSoundMix mix(into(received), LiveSoundMix::Began::withOneSound, capacity);
  add(mix, kSystem, constant(480, 0.25f), 0);
  // Three seconds on: the ring holds one, so what lies more than a second behind goes first, and
  // the block is whole in the mix.
  add(mix, kMicrophone, constant(480, 0.5f), 3 * capacity);
  EXPECT_EQ(mix.handedOn(), 3 * capacity + 480 - capacity);
  mix.handOn(3 * capacity + 480);
  mix.finish();
  ASSERT_EQ(received.left.size(), static_cast<std::size_t>(3 * capacity + 480));
  EXPECT_TRUE(received.inOrder);
  EXPECT_EQ(received.left[0], 0.25f);
  EXPECT_EQ(received.left[480], 0.0f);
  EXPECT_EQ(received.left[static_cast<std::size_t>(3 * capacity)], 0.5f);
  EXPECT_EQ(received.left.back(), 0.5f);
}

}  // namespace
}  // namespace kovane::native::capture
