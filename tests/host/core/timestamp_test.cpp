/*
 * Checks that timestamps are UTC text with exactly three millisecond digits, first for fixed
 * instants and then for the current time.
 */
#include "core/timestamp.h"

#include <regex>

#include <gtest/gtest.h>

namespace kovane {
namespace {

using namespace std::chrono;

TEST(Timestamp, UtcWithThreeTruncatedDigitsOfMilliseconds) {
  struct Case {
    const char* name;
    system_clock::time_point instant;
    const char* expected;
  };
  const auto day = sys_days{year{2026} / March / 5};
  // 123900us is 123.9 ms and must give .123, where rounding would give .124. Rounding 999999us
  // would even carry into the next day.
  const Case cases[] = {
      {"fraction cut, not rounded", day + 7h + 8min + 9s + 123900us, "2026-03-05T07:08:09.123Z"},
      {"whole second", day + 7h + 8min + 9s, "2026-03-05T07:08:09.000Z"},
      {"last millisecond of a day", day + 23h + 59min + 59s + 999999us, "2026-03-05T23:59:59.999Z"},
      {"leap day", sys_days{year{2028} / February / 29} + 1ms, "2028-02-29T00:00:00.001Z"},
      {"epoch", system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_timestamp(c.instant), c.expected);
  }
}

TEST(Timestamp, NowHasTheSameForm) {
  // The current time can't be predicted, so only its shape is matched, over the whole string.
  EXPECT_TRUE(std::regex_match(timestamp_now(), std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)")));
}

}  // namespace
}  // namespace kovane
