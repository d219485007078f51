#include "platform/pulse/BlockClock.h"

#include <algorithm>

namespace kovane::native::pulse {
namespace {

using capture::HostTime;

// How far the readings may keep from the count before it follows them: about the length of a
// block, which is how far a first block's time, told by when it came, may be off.
constexpr HostTime kFollowBeyond = 25'000'000;
// How closely readings agree when they say the same, and for how long of the stream's sound they
// must before the count follows them. The readings of a stream just connected agree for a few
// hundred milliseconds on a stale answer, then run ahead of the count until they reach the truth;
// on a machine loaded far beyond its cores they were seen to agree on one 220 ms off for over a
// second, then come back.
constexpr HostTime kAgree = 5'000'000;
constexpr HostTime kAgreeFor = 5 * capture::kNanosPerSecond;

}  // namespace

HostTime BlockClock::counted() const {
  return *anchor_ + frames_ * capture::kNanosPerSecond / rate_;
}

HostTime BlockClock::place(std::optional<HostTime> read, int frames, HostTime now) {
  if (!anchor_) {
    // A new stream's first readings are the stalest: its first block counts from when it came, as
    // heard in the middle of its length before then (a monitor hands on its sound before it is
    // heard, an input after).
    anchor_ = now - static_cast<HostTime>(frames) * capture::kNanosPerSecond / rate_ / 2;
    frames_ = 0;
  } else if (read) {
    const HostTime off = *read - counted();
    if (!agreeFrom_ || std::max(most_, off) - std::min(least_, off) > kAgree) {
      // A reading unlike those before it: agreement starts again from it.
      agreeFrom_ = frames_;
      least_ = most_ = off;
    } else {
      least_ = std::min(least_, off);
      most_ = std::max(most_, off);
    }
    const HostTime middle = least_ + (most_ - least_) / 2;
    if (frames_ - *agreeFrom_ >= rate_ * kAgreeFor / capture::kNanosPerSecond &&
        (middle > kFollowBeyond || middle < -kFollowBeyond)) {
      // The readings have long agreed among themselves, and not with the count: it moves to them.
      *anchor_ += middle;
      agreeFrom_.reset();
    }
  }
  const HostTime time = counted();
  frames_ += frames;
  return time;
}

}  // namespace kovane::native::pulse
