// Decode times made to rise packet by packet, moving a showing time only where it would come
// before its decode time.
#include "platform/ffmpeg/RisingTimes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {
namespace {

struct Times {
  std::int64_t pts;
  std::int64_t dts;
  bool operator==(const Times&) const = default;
};

std::vector<Times> fitted(const std::vector<Times>& packets) {
  RisingTimes rising(1);
  std::vector<Times> out;
  for (const Times& t : packets) {
    AVPacket packet{};
    packet.stream_index = 0;
    packet.pts = t.pts;
    packet.dts = t.dts;
    rising.fit(packet);
    out.push_back({packet.pts, packet.dts});
  }
  return out;
}

TEST(RisingTimes, DecodeTimesRiseAndShowingTimesMoveOnlyWhereTheyMust) {
  struct Case {
    const char* name;
    std::vector<Times> in;
    std::vector<Times> out;
  };
  const Case cases[] = {
      {"rising already", {{0, -2}, {3, -1}, {1, 0}, {2, 1}}, {{0, -2}, {3, -1}, {1, 0}, {2, 1}}},
      // Pictures shown in order, each decoded at its showing time: both move on together.
      {"a step back without reordering",
       {{10, 10}, {11, 11}, {9, 9}, {12, 12}},
       {{10, 10}, {11, 11}, {12, 12}, {13, 13}}},
      {"one time twice", {{5, 5}, {5, 5}}, {{5, 5}, {6, 6}}},
      // A picture decoded ahead of its showing keeps its time: moved with its decode time it would
      // be shown at the time of the picture after it.
      {"reordered pictures keep their times", {{3, 0}, {4, 1}, {6, 1}, {5, 2}}, {{3, 0}, {4, 1}, {6, 2}, {5, 3}}},
      {"pictures encoded anew at a cut, then a copied one",
       {{59, 58}, {61, 58}, {62, 59}, {63, 61}},
       {{59, 58}, {61, 59}, {62, 60}, {63, 61}}},
      {"a missing decode time", {{7, AV_NOPTS_VALUE}, {8, AV_NOPTS_VALUE}}, {{7, 7}, {8, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fitted(c.in), c.out);
  }
}

}  // namespace
}  // namespace kovane::native::ffmpeg
