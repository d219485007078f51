// When a still screen's last picture is sent again, and when a late real picture is stale.
#include <gtest/gtest.h>

#include "capture/ScreenRepeatClock.h"

namespace kovane::native::capture {
namespace {

constexpr HostTime kMs = 1'000'000;

TEST(ScreenRepeatClock, RepeatsComeAfterOneAndAHalfFrameTimesOfStillness) {
  ScreenRepeatClock clock(33 * kMs);
  EXPECT_FALSE(clock.repeatDue(1000 * kMs));  // nothing reached the movie yet
  EXPECT_TRUE(clock.isNew(0));

  clock.reached(10 * kMs, 1000 * kMs);
  struct Case {
    HostTime now;
    bool due;
  };
  for (const auto& c : {Case{1033 * kMs, false}, Case{1049 * kMs, false}, Case{1050 * kMs, true}}) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(clock.repeatDue(c.now), c.due);
  }
  // A repeat also counts as an arrival: the next tick finds only one frame time gone.
  clock.reached(60 * kMs, 1050 * kMs);
  EXPECT_FALSE(clock.repeatDue(1083 * kMs));
  EXPECT_TRUE(clock.repeatDue(1116 * kMs));

  // A real picture stamped before the repeat's time is stale; a later one is new.
  EXPECT_FALSE(clock.isNew(55 * kMs));
  EXPECT_FALSE(clock.isNew(60 * kMs));
  EXPECT_TRUE(clock.isNew(61 * kMs));
  // The time never goes back.
  clock.reached(40 * kMs, 1120 * kMs);
  EXPECT_EQ(clock.last(), 60 * kMs);
}

// Without effects a still screen's picture goes again four times a second, so a killed recording
// has all but about its last quarter second in the file.
TEST(ScreenRepeatClock, AStillScreenIsHeldEveryQuarterSecond) {
  ScreenRepeatClock clock(33 * kMs);
  EXPECT_FALSE(clock.holdDue(5000 * kMs));  // nothing reached the movie yet
  clock.reached(0, 1000 * kMs);
  struct Case {
    HostTime now;
    bool due;
  };
  for (const auto& c : {Case{1100 * kMs, false}, Case{1249 * kMs, false}, Case{1250 * kMs, true}}) {
    SCOPED_TRACE(c.now);
    EXPECT_EQ(clock.holdDue(c.now), c.due);
  }
}

}  // namespace
}  // namespace kovane::native::capture
