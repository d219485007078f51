#pragma once

// The timing rules of the picture path on a still screen, which sends no pictures: with effects or
// drawings burnt in, the last picture is sent again (the effects drawn afresh) once nothing has
// come for one and a half frame times, and a real picture whose time a repeat already covered is
// stale; without them, it is sent again four times a second, so that the movie keeps reaching the
// file (the writer puts a picture in the file when the next one comes, and a killed process loses
// what has not: a quarter of a second at most, or half a second as a reader that takes the last
// picture in the file for one frame sees it). Owned by whoever serialises the picture path; no
// lock of its own.

#include <optional>

#include "capture/HostClock.h"

namespace kovane::native::capture {

class ScreenRepeatClock {
 public:
  explicit ScreenRepeatClock(HostTime interval) : interval_(interval) {}

  // A real picture at recording time t is still new (no picture, real or repeated, reached t).
  bool isNew(HostTime t) const { return !last_ || t > *last_; }
  // A picture reached the movie at recording time t and host time now; the time never goes back.
  void reached(HostTime t, HostTime now) {
    if (!last_ || t > *last_) last_ = t;
    arrival_ = now;
  }
  // At host time now a repeat is due: a picture reached the movie and none since 1.5 frame times.
  bool repeatDue(HostTime now) const { return last_ && now - arrival_ > interval_ * 3 / 2; }
  // At host time now a still screen's picture is due without effects: none for a quarter second.
  bool holdDue(HostTime now) const { return last_ && now - arrival_ >= kNanosPerSecond / 4; }

  std::optional<HostTime> last() const { return last_; }
  HostTime interval() const { return interval_; }

 private:
  HostTime interval_;
  std::optional<HostTime> last_;  // recording time of the last picture handed to the movie
  HostTime arrival_ = 0;          // host time it got there
};

}  // namespace kovane::native::capture
