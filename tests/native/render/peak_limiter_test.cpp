// The limiter of mixed sound: loud sums come out below its ceiling, between the samples too; quiet
// sound and sound it is not asked to limit come out exactly as they went in, only later; and the
// blocks it is given in do not change what comes out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

#include "render/PeakLimiter.h"

namespace kovane::native::render {
namespace {

constexpr double kRate = 48000;
constexpr double kPi = std::numbers::pi;

// `seconds` of interleaved stereo from a function of the frame index and channel.
std::vector<float> signal(double seconds, const std::function<double(std::size_t, int)>& value) {
  const auto frames = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> samples(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    for (int ch = 0; ch < 2; ++ch) samples[i * 2 + static_cast<std::size_t>(ch)] = static_cast<float>(value(i, ch));
  }
  return samples;
}

// Everything the limiter gives for the input, handed to it in blocks of `block` frames.
std::vector<float> limited(const std::vector<float>& in, std::size_t block = 4800,
                           const std::vector<std::uint8_t>* flags = nullptr) {
  PeakLimiter limiter;
  std::vector<float> out;
  const std::size_t frames = in.size() / 2;
  for (std::size_t at = 0; at < frames; at += block) {
    const std::size_t n = std::min(block, frames - at);
    limiter.process(in.data() + at * 2, n, out, flags != nullptr ? flags->data() + at : nullptr);
  }
  limiter.finish(out);
  return out;
}

float samplePeak(const std::vector<float>& samples, std::size_t fromFrame = 0) {
  float peak = 0;
  for (std::size_t i = fromFrame * 2; i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

double square(double frequency, std::size_t frame) {
  return std::fmod(static_cast<double>(frame) * frequency / kRate, 1.0) < 0.5 ? 1.0 : -1.0;
}

TEST(PeakLimiter, LoudSumsStayBelowTheCeilingAndKeepTheirLength) {
  struct Case {
    const char* name;
    std::function<double(std::size_t, int)> value;
  };
  const Case cases[] = {
      {"two full-scale sines",
       [](std::size_t i, int) { return std::sin(2 * kPi * 440 * i / kRate) + std::sin(2 * kPi * 300 * i / kRate); }},
      {"a full-scale square and a loud tone",
       [](std::size_t i, int ch) { return square(700, i) + 0.9 * std::sin(2 * kPi * 3000 * i / kRate + ch); }},
      {"a steady value far over full scale", [](std::size_t, int) { return 1.8; }},
      {"a burst after quiet",
       [](std::size_t i, int) { return (i > 24000 && i < 26400 ? 3.0 : 0.1) * std::sin(2 * kPi * 1000 * i / kRate); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto in = signal(2, c.value);
    const auto out = limited(in);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_LE(samplePeak(out), PeakLimiter::kCeiling);
    // Turned down to the ceiling, not far below it, once the start has passed.
    EXPECT_GT(samplePeak(out, 24000), PeakLimiter::kCeiling * 0.85);
  }
}

TEST(PeakLimiter, APeakBetweenTheSamplesCountsToo) {
  // 12 kHz with its samples an eighth of a turn off the crests: they reach 0.71 of the wave, which
  // is 0.9 here. A limiter that read the samples alone would leave it, and a player would turn it
  // into a wave of 0.9.
  const auto in = signal(1, [](std::size_t i, int) { return 0.9 * std::sin(2 * kPi * 12000 * i / kRate + kPi / 4); });
  ASSERT_LT(samplePeak(in), PeakLimiter::kCeiling);
  const auto out = limited(in);
  // The wave's height is its samples' height over 0.71.
  EXPECT_LE(samplePeak(out, 24000) / std::sin(kPi / 4), PeakLimiter::kCeiling * 1.01);
}

TEST(PeakLimiter, WhatItNeedNotTouchComesOutExactlyLater) {
  // Quiet: below the ceiling even at the start, where it is lower.
  const auto quiet =
      signal(1, [](std::size_t i, int ch) { return 0.3 * std::sin(2 * kPi * (200 + ch * 50) * i / kRate); });
  auto loud = signal(1, [](std::size_t i, int) { return 1.5 * std::sin(2 * kPi * 500 * i / kRate); });
  const std::vector<std::uint8_t> nowhere(loud.size() / 2, 0);
  // A loud second then a quiet one, two seconds on: by then the gain is whole again.
  auto burstThenQuiet = loud;
  burstThenQuiet.resize(burstThenQuiet.size() + 2 * quiet.size(), 0.0f);
  burstThenQuiet.insert(burstThenQuiet.end(), quiet.begin(), quiet.end());
  struct Case {
    const char* name;
    const std::vector<float>& in;
    const std::vector<std::uint8_t>* flags;
    std::size_t fromFrame;  // the frames compared from
  };
  const Case cases[] = {
      {"quiet sound", quiet, nullptr, 0},
      {"loud sound where no two sounds meet", loud, &nowhere, 0},
      {"quiet sound long after a loud one", burstThenQuiet, nullptr, 3 * 48000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = limited(c.in, 4800, c.flags);
    ASSERT_EQ(out.size(), c.in.size());
    for (std::size_t i = c.fromFrame * 2; i < out.size(); ++i) ASSERT_EQ(out[i], c.in[i]) << i / 2;
  }
}

TEST(PeakLimiter, TheBlocksDoNotChangeTheSoundAndNothingIsHeldBack) {
  const auto in = signal(1.5, [](std::size_t i, int ch) {
    return square(440, i) + (ch == 0 ? 0.9 : 0.5) * std::sin(2 * kPi * 300 * i / kRate);
  });
  const auto whole = limited(in, in.size());
  for (const std::size_t block : {1, 7, 199, 1024, 4800}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(limited(in, block), whole);
  }
  // The output runs exactly its latency behind the input until the end.
  PeakLimiter limiter;
  std::vector<float> out;
  limiter.process(in.data(), 10000, out);
  EXPECT_EQ(out.size() / 2, 10000 - PeakLimiter::kLatency);
}

TEST(PeakLimiter, AMixThatStartsLoudStartsLower) {
  // The encoder rebuilds its first frames' loud square-like sound with the largest peaks.
  const auto in = signal(1, [](std::size_t i, int) { return 2 * square(1000, i); });
  const auto out = limited(in);
  EXPECT_LE(samplePeak(std::vector<float>(out.begin(), out.begin() + 2 * 2400)), PeakLimiter::kCeiling * 0.5f);
  EXPECT_GT(samplePeak(out, 9600), PeakLimiter::kCeiling * 0.7);
}

TEST(PeakLimiter, SamplesThatAreNotFiniteBecomeSilence) {
  std::vector<float> in(2000, 0.25f);
  in[100] = std::numeric_limits<float>::quiet_NaN();
  in[301] = std::numeric_limits<float>::infinity();
  const auto out = limited(in);
  ASSERT_EQ(out.size(), in.size());
  EXPECT_EQ(out[100], 0.0f);
  EXPECT_EQ(out[301], 0.0f);
  EXPECT_EQ(out[102], 0.25f);
}

}  // namespace
}  // namespace kovane::native::render
