// The times of a sound stream's blocks: counted from the first, so that they follow each other
// exactly, whatever the server's readings of their age do from block to block; moved to the
// readings only when these keep saying another thing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "platform/pulse/BlockClock.h"

namespace kovane::native::pulse {
namespace {

using capture::HostTime;

constexpr int kClockRate = 48000;
constexpr int kClockFrames = 960;  // 20 ms
constexpr HostTime kClockBlock = 20'000'000;
constexpr HostTime kClockMs = 1'000'000;

struct Stream {
  const char* name;
  int blocks;
  // When block i was really heard, and what the server reads of it (none: no answer yet).
  std::function<HostTime(int)> heard;
  std::function<std::optional<HostTime>(int, HostTime)> reading;
  int settledFrom;             // from this block on, each time is within 15 ms of the truth
  int mostSteps;               // places where a block does not follow the one before
  HostTime handedOnAfter = 0;  // how long after its last frame was heard a block comes
};

TEST(BlockClock, BlocksFollowEachOtherAndKeepToTheTruthOnceTheReadingsSettle) {
  const auto steady = [](int i) { return HostTime{1'000'000'000} + i * kClockBlock; };
  // A hole of half a second after block 50: the stream lost what the server could not hand on.
  const auto holed = [&](int i) { return steady(i) + (i > 50 ? 500 * kClockMs : 0); };
  const std::vector<Stream> streams = {
      {"readings jittering by 12 ms", 200, steady,
       [](int i, HostTime t) -> std::optional<HostTime> { return t + ((i * 7919) % 25 - 12) * kClockMs; }, 0, 0},
      // As measured on a null sink whose player asked for a long buffer: the first readings are
      // those of the block it rendered before, 157 ms early, and reach the truth 20 ms a block.
      {"stale first readings", 200, steady,
       [](int i, HostTime t) -> std::optional<HostTime> {
         const HostTime early = i < 10 ? 157 * kClockMs : std::max<HostTime>(0, 157 * kClockMs - (i - 9) * kClockBlock);
         return t - early;
       },
       0, 0},
      {"one stray reading", 200, steady,
       [](int i, HostTime t) -> std::optional<HostTime> { return t + (i == 100 ? 300 * kClockMs : 0); }, 0, 0},
      {"a hole in the stream", 400, holed, [](int, HostTime t) -> std::optional<HostTime> { return t; }, 302, 1},
      {"no reading for the first blocks", 100, steady,
       [](int i, HostTime t) -> std::optional<HostTime> {
         if (i < 5) return std::nullopt;
         return t;
       },
       0, 0},
      // A source that hands on its sound 30 ms after it heard it, as the readings say: the count,
      // begun when the first block came, follows them once they have agreed for five seconds.
      {"a source that hands on its sound late", 300, steady,
       [](int, HostTime t) -> std::optional<HostTime> { return t; }, 252, 1, 30 * kClockMs},
      // Readings that agree on a stale answer for two seconds, then come back to the truth.
      {"readings stale for two seconds", 300, steady,
       [](int i, HostTime t) -> std::optional<HostTime> { return t - (i >= 50 && i < 150 ? 220 * kClockMs : 0); }, 0,
       0},
  };
  for (const auto& stream : streams) {
    SCOPED_TRACE(stream.name);
    BlockClock clock(kClockRate);
    std::optional<HostTime> previousEnd;
    int steps = 0;
    for (int i = 0; i < stream.blocks; ++i) {
      const HostTime truth = stream.heard(i);
      const HostTime time =
          clock.place(stream.reading(i, truth), kClockFrames, truth + kClockBlock + stream.handedOnAfter);
      if (previousEnd && time != *previousEnd) ++steps;
      previousEnd = time + kClockBlock;
      if (i >= stream.settledFrom) EXPECT_LE(std::llabs(time - truth), 15 * kClockMs) << "block " << i;
    }
    EXPECT_LE(steps, stream.mostSteps);
  }
}

}  // namespace
}  // namespace kovane::native::pulse
