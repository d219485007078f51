#pragma once

// The limiter a recording's live mix passes through where two sounds meet, so that what a player
// decodes from the AAC track stays below full scale. It turns the gain down
// ahead of a peak and lets it back up slowly, rather than bending the waveform: a bent waveform
// has sharp corners that the encoder rebuilds with peaks far above the ones it was given. The
// peaks it looks at lie between the samples too (four times oversampled), and its ceiling leaves
// the encoder room for the error it mostly adds; where it adds more, the encoder that writes the mix
// turns that stretch down itself (CheckedAacEncoder). Samples that are not finite become silence.
//
// Owned by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace kovane::native::render {

class PeakLimiter {
 public:
  static constexpr int kChannels = 2;
  // The ceiling for the oversampled peak, as a sample value.
  static const float kCeiling;
  // Frames the output lags behind the input: the look-ahead and the oversampling filter's half.
  static const std::size_t kLatency;

  PeakLimiter();

  // Takes `frames` interleaved stereo frames and appends to `out` the frames that leave, as many
  // in the end as come in, kLatency frames later. `limited`, one flag per frame (none: every
  // frame), says where the ceiling holds; elsewhere the sound passes at the gain the limiter is
  // coming back from, and exactly as it came once that gain is whole again.
  void process(const float* in, std::size_t frames, std::vector<float>& out, const std::uint8_t* limited = nullptr);
  // Appends the frames still held, taking what would follow them as silence. The limiter then
  // starts afresh.
  void finish(std::vector<float>& out);

 private:
  void take(const float* frame, bool limited, std::vector<float>& out);
  float segmentPeak(std::int64_t m, double ceiling) const;
  float& sample(std::int64_t frame, int channel) {
    return samples_[static_cast<std::size_t>(frame & mask_) * kChannels + static_cast<std::size_t>(channel)];
  }
  float sample(std::int64_t frame, int channel) const {
    return samples_[static_cast<std::size_t>(frame & mask_) * kChannels + static_cast<std::size_t>(channel)];
  }

  std::int64_t mask_;
  std::vector<float> samples_;                          // input frames by index, modulo the ring
  std::vector<std::uint8_t> limited_;                   // per input frame
  std::vector<float> segments_;                         // per frame m: the peak from m to m + 1, oversampled
  std::deque<std::pair<std::int64_t, double>> window_;  // rising minimum of the wanted gains ahead
  std::vector<double> held_;    // per frame: the gain after the look-ahead minimum and the release
  double heldSum_ = 0;          // of the last kLookAhead held gains
  std::int64_t heldBelow_ = 0;  // how many of them are below 1
  double released_ = 1;         // the gain coming back up after the last reduction
  std::int64_t taken_ = 0;      // input frames taken
  std::int64_t given_ = 0;      // output frames given
};

}  // namespace kovane::native::render
