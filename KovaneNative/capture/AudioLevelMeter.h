#pragma once

// How loud a stream of sound is: producers add samples as they arrive, a reader takes the level
// gathered since its last reading, in dBFS (-160 for silence or nothing, 0 at full scale). Each
// meter has one producer at a time and any number of readers; only the sums are shared.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace kovane::native::capture {

class AudioLevelMeter {
 public:
  struct Accumulator {
    double sumSquares = 0;
    std::int64_t count = 0;
    double peak = 0;
    friend bool operator==(const Accumulator&, const Accumulator&) = default;
  };

  // 32-bit float samples of every channel.
  void accumulate(std::span<const float> samples);
  // The level since the last take; starts a new accumulation.
  double takeLevel();
  Accumulator pending() const;

  static double decibels(double sumSquares, std::int64_t count);

 private:
  void add(const Accumulator& local);

  mutable std::mutex lock_;
  Accumulator pending_;
};

}  // namespace kovane::native::capture
