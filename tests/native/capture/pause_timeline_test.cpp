// Pauses cut out of the recording's timeline, and its end.
#include <gtest/gtest.h>

#include "capture/PauseTimeline.h"
#include "capture/SessionTiming.h"

namespace kovane::native::capture {
namespace {

constexpr HostTime s(double seconds) {
  return static_cast<HostTime>(seconds * 1e9);
}

TEST(PauseTimeline, OffsetsAndDropsAroundPauses) {
  PauseTimeline timeline;
  EXPECT_EQ(timeline.offset(s(5)), 0);
  EXPECT_EQ(timeline.recordingTime(s(5)), s(5));
  ASSERT_TRUE(timeline.pause(s(10)));
  ASSERT_TRUE(timeline.resume(s(15)));
  ASSERT_TRUE(timeline.pause(s(20)));
  ASSERT_TRUE(timeline.resume(s(22)));
  struct Case {
    double sample;
    std::optional<double> offset;  // none: dropped
  };
  const Case cases[] = {{9.9, 0.0}, {10, std::nullopt}, {14.9, std::nullopt}, {15, 5.0}, {16, 5.0}, {21, std::nullopt},
                        {22, 7.0},  {25, 7.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    const auto offset = timeline.offset(s(c.sample));
    ASSERT_EQ(offset.has_value(), c.offset.has_value());
    if (offset) {
      EXPECT_EQ(*offset, s(*c.offset));
    }
  }
  EXPECT_EQ(timeline.recordingTime(s(30)), s(23));

  // While paused the recording time stands still; a late sample from before the pause is kept.
  ASSERT_TRUE(timeline.pause(s(40)));
  EXPECT_EQ(timeline.recordingTime(s(50)), s(33));
  EXPECT_EQ(timeline.recordingTime(s(60)), s(33));
  EXPECT_EQ(timeline.offset(s(39.5)), s(7));
  EXPECT_EQ(timeline.offset(s(40)), std::nullopt);
}

TEST(PauseTimeline, RefusalsAndOddTimes) {
  PauseTimeline timeline;
  EXPECT_FALSE(timeline.resume(s(1)));
  ASSERT_TRUE(timeline.pause(s(10)));
  EXPECT_FALSE(timeline.pause(s(11)));
  EXPECT_EQ(timeline.pausedAt(), s(10));
  ASSERT_TRUE(timeline.resume(s(15)));

  // A pause asked before the last one ended starts where it ended.
  ASSERT_TRUE(timeline.pause(s(14)));
  EXPECT_EQ(timeline.pausedAt(), s(15));
  // A resume before the pause's start closes an empty pause: it drops and shifts nothing more.
  ASSERT_TRUE(timeline.resume(s(12)));
  EXPECT_EQ(timeline.offset(s(15)), s(5));
  EXPECT_EQ(timeline.recordingTime(s(20)), s(15));
}

// Once the stop is asked, what was taken before it still comes in (late, on the sources' threads)
// and nothing taken after it is recorded; the finish ends everything.
TEST(SessionTiming, NothingTakenAfterTheStopIsRecorded) {
  SessionTiming timing(true, false);
  ASSERT_TRUE(timing.pause(s(2)));
  ASSERT_TRUE(timing.resume(s(3)));
  EXPECT_FALSE(timing.closedAt());
  timing.closeAt(s(10));
  EXPECT_EQ(timing.closedAt(), s(10));
  EXPECT_EQ(timing.toRecordingTime(s(9.5)), s(8.5));
  EXPECT_EQ(timing.toRecordingTime(s(10)), s(9));
  EXPECT_EQ(timing.toRecordingTime(s(10.001)), std::nullopt);
  EXPECT_EQ(timing.finalize(s(10)), s(9));
  EXPECT_EQ(timing.toRecordingTime(s(9.5)), std::nullopt);
}

}  // namespace
}  // namespace kovane::native::capture
