#include "render/PeakLimiter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace kovane::native::render {
namespace {

constexpr int kRate = 48000;
// Half the oversampling filter: the peak between two samples is read from the eight on each side.
constexpr int kHalfTaps = 8;
constexpr int kTaps = 2 * kHalfTaps;
constexpr int kPhases = 3;  // a quarter, a half and three quarters of the way to the next sample
// The gain is turned down over the 4 ms before a peak, so the turn is a slope rather than a click.
constexpr std::int64_t kLookAhead = kRate / 250;
// And comes back up with a time constant of 100 ms, so a steady loud sum is not pumped.
constexpr double kReleaseSeconds = 0.1;
// The encoder's first frames rebuild a loud square-like sound with peaks several decibels above
// the ones given (measured up to +7 dB, where later frames stay within 2.5 dB): the ceiling starts
// 6 dB lower and comes up to its own over the first 150 ms.
constexpr std::int64_t kStartLow = kRate / 20;
constexpr std::int64_t kStartRise = kRate / 10;
constexpr double kStartCeiling = 0.5;
constexpr std::int64_t kRing = 1024;  // frames held: more than the look-ahead and the filter's span
static_assert(kRing > kLookAhead + kTaps + 2);

// Windowed-sinc coefficients for the three points between two samples; each sums to one so that a
// steady value reads back as itself.
struct Oversampler {
  std::array<std::array<float, kTaps>, kPhases> taps{};
  float gain = 0;  // how far an interpolated point can exceed the largest sample around it

  Oversampler() {
    for (int phase = 0; phase < kPhases; ++phase) {
      const double fraction = (phase + 1) / 4.0;
      double sum = 0;
      std::array<double, kTaps> c{};
      for (int i = 0; i < kTaps; ++i) {
        const double t = (i - kHalfTaps + 1) - fraction;  // distance from the point to the sample
        const double sinc = std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
        const double window = 0.5 * (1 + std::cos(std::numbers::pi * t / kHalfTaps));
        c[static_cast<std::size_t>(i)] = sinc * window;
        sum += c[static_cast<std::size_t>(i)];
      }
      double absolute = 0;
      for (int i = 0; i < kTaps; ++i) {
        taps[static_cast<std::size_t>(phase)][static_cast<std::size_t>(i)] =
            static_cast<float>(c[static_cast<std::size_t>(i)] / sum);
        absolute += std::fabs(c[static_cast<std::size_t>(i)] / sum);
      }
      gain = std::max(gain, static_cast<float>(absolute));
    }
  }
};

const Oversampler& oversampler() {
  static const Oversampler o;
  return o;
}

const double kRelease = std::exp(-1.0 / (kReleaseSeconds * kRate));

// The ceiling at a frame counted from the start of the sound.
double ceilingAt(std::int64_t frame, double ceiling) {
  if (frame >= kStartLow + kStartRise) return ceiling;
  const double rise = static_cast<double>(std::max<std::int64_t>(0, frame - kStartLow)) / kStartRise;
  return ceiling * (kStartCeiling + (1 - kStartCeiling) * rise);
}

}  // namespace

// -3 dB: with its noise substitution and intensity stereo off (AacEncoder), the AAC encoder was
// measured to rebuild a full-scale square wave mixed with a loud tone at up to 2.3 dB above the
// oversampled peak it was given, and two sines or a voice well within 0.5 dB.
const float PeakLimiter::kCeiling = 0.708f;
const std::size_t PeakLimiter::kLatency = static_cast<std::size_t>(kHalfTaps + kLookAhead - 1);

PeakLimiter::PeakLimiter()
    : mask_(kRing - 1),
      samples_(static_cast<std::size_t>(kRing) * kChannels, 0.0f),
      limited_(static_cast<std::size_t>(kRing), 0),
      segments_(static_cast<std::size_t>(kRing), 0.0f),
      held_(static_cast<std::size_t>(kRing), 1.0),
      heldSum_(static_cast<double>(kLookAhead)) {}

void PeakLimiter::process(const float* in, std::size_t frames, std::vector<float>& out, const std::uint8_t* limited) {
  for (std::size_t i = 0; i < frames; ++i) take(in + i * kChannels, limited == nullptr || limited[i] != 0, out);
}

void PeakLimiter::finish(std::vector<float>& out) {
  const std::array<float, kChannels> silence{};
  const std::int64_t end = taken_;
  while (given_ < end) take(silence.data(), false, out);
  // Afresh: what was held is gone, and the padding with it.
  std::fill(samples_.begin(), samples_.end(), 0.0f);
  std::fill(limited_.begin(), limited_.end(), 0);
  std::fill(segments_.begin(), segments_.end(), 0.0f);
  std::fill(held_.begin(), held_.end(), 1.0);
  window_.clear();
  heldSum_ = static_cast<double>(kLookAhead);
  heldBelow_ = 0;
  released_ = 1;
  taken_ = given_ = 0;
}

// The largest magnitude from frame m to m + 1, the points between them included, over both
// channels. Frames before the first are silence.
float PeakLimiter::segmentPeak(std::int64_t m, double ceiling) const {
  const Oversampler& o = oversampler();
  float peak = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    float around = 0;
    for (int i = 0; i < kTaps; ++i) around = std::max(around, std::fabs(sample(m - kHalfTaps + 1 + i, ch)));
    const float ends = std::max(std::fabs(sample(m, ch)), std::fabs(sample(m + 1, ch)));
    peak = std::max(peak, ends);
    // The points between cannot reach the ceiling: not worth reading them.
    if (around * o.gain <= ceiling) continue;
    for (const auto& taps : o.taps) {
      float point = 0;
      for (int i = 0; i < kTaps; ++i) point += taps[static_cast<std::size_t>(i)] * sample(m - kHalfTaps + 1 + i, ch);
      peak = std::max(peak, std::fabs(point));
    }
  }
  return peak;
}

void PeakLimiter::take(const float* frame, bool limited, std::vector<float>& out) {
  const std::int64_t n = taken_++;
  for (int ch = 0; ch < kChannels; ++ch) sample(n, ch) = std::isfinite(frame[ch]) ? frame[ch] : 0.0f;
  limited_[static_cast<std::size_t>(n & mask_)] = limited ? 1 : 0;

  // The stretch from m to m + 1 is known once the filter's span past it is here.
  const std::int64_t m = n - kHalfTaps;
  if (m < 0) return;
  // The ceiling only rises, so a stretch found below it here is below it for the next frame too.
  const double ceiling = ceilingAt(m, kCeiling);
  segments_[static_cast<std::size_t>(m & mask_)] = segmentPeak(m, ceiling);
  double wanted = 1;
  if (limited_[static_cast<std::size_t>(m & mask_)] != 0) {
    const float before = m > 0 ? segments_[static_cast<std::size_t>((m - 1) & mask_)] : 0.0f;
    const float peak = std::max(before, segments_[static_cast<std::size_t>(m & mask_)]);
    if (peak > ceiling) wanted = ceiling / static_cast<double>(peak);
  }
  // The least gain wanted over the look-ahead.
  while (!window_.empty() && window_.back().second >= wanted) window_.pop_back();
  window_.emplace_back(m, wanted);
  // The gain held for frame k; before the first frame it is the silence before the sound, which
  // still turns down ahead of a sound that starts loud.
  const std::int64_t k = m - kLookAhead + 1;
  while (window_.front().first < k) window_.pop_front();
  released_ = std::min(window_.front().second, 1 - (1 - released_) * kRelease);
  // Close enough to whole is whole, so sound that needs no limiting passes exactly as it came.
  if (released_ > 1 - 1e-6) released_ = 1;
  double& slot = held_[static_cast<std::size_t>(k & mask_)];
  const double leaving = k > 0 ? held_[static_cast<std::size_t>((k - kLookAhead) & mask_)] : 1.0;
  heldSum_ += released_ - leaving;
  heldBelow_ += (released_ < 1 ? 1 : 0) - (leaving < 1 ? 1 : 0);
  slot = released_;
  if (heldBelow_ == 0) heldSum_ = static_cast<double>(kLookAhead);
  if (k < 0) return;

  // Frame k leaves at the mean of the held gains up to it: each of them is at most the gain wanted
  // at k, so the mean is too, and a reduction ramps in over the look-ahead.
  const double gain = heldBelow_ == 0 ? 1.0 : heldSum_ / static_cast<double>(kLookAhead);
  const bool limitedHere = limited_[static_cast<std::size_t>(k & mask_)] != 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    float y = sample(k, ch);
    if (gain < 1) y = static_cast<float>(y * gain);
    if (limitedHere) y = std::clamp(y, -kCeiling, kCeiling);
    out.push_back(y);
  }
  ++given_;
}

}  // namespace kovane::native::render
