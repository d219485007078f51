#pragma once

// The times of a sound stream's blocks, counted by their samples from the first one. What the sound
// server says of each block's age is only a reading: the first ones after a stream connects can be
// stale by the length of a block the sink rendered ahead (over a hundred milliseconds), a monitor
// posts what a sink rendered in bursts, and a loaded machine reads it late. Timed by the reading,
// a stream's blocks would jump back and forth by tens of milliseconds and leave gaps or lose
// overlaps where they meet; counted, they follow each other exactly. A stream's first block counts
// from when it came; the count follows the readings only when they have agreed for five seconds among
// themselves on another thing (a stream that lost samples, a source that hands on its sound later
// than it hears it, or clocks that drift apart), and then in one step.

#include <cstdint>
#include <optional>

#include "capture/HostClock.h"

namespace kovane::native::pulse {

class BlockClock {
 public:
  explicit BlockClock(int rate) : rate_(rate) {}

  // The time at which the first frame of a block of `frames` was heard: `read` is the server's
  // reading of it (none without a timing answer), `now` when the block came.
  capture::HostTime place(std::optional<capture::HostTime> read, int frames, capture::HostTime now);

 private:
  capture::HostTime counted() const;

  const int rate_;
  std::optional<capture::HostTime> anchor_;  // when the first frame counted from was heard
  std::int64_t frames_ = 0;                  // frames counted since the anchor
  // Since which frame the readings have agreed among themselves, and their least and most
  // disagreement with the count meanwhile.
  std::optional<std::int64_t> agreeFrom_;
  capture::HostTime least_ = 0;
  capture::HostTime most_ = 0;
};

}  // namespace kovane::native::pulse
