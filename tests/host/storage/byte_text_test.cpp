#include "storage/byte_text.h"

#include <gtest/gtest.h>

namespace kovane::storage {
namespace {

TEST(FormatBytes, ChoosesTheUnitThenRounds) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 bytes"},
      {999, "999 bytes"},
      {1000, "1 KB"},
      {1500, "2 KB"},  // ties go to the even digit
      {2500, "2 KB"},
      {999'999, "1000 KB"},  // 999.999 is below 1000, so it stays in KB
      {1'000'000, "1 MB"},
      {536'870'912, "537 MB"},
      {1'500'000'000, "1.5 GB"},
      {5'000'000'000'000, "5.0 TB"},
      {2'000'000'000'000'000, "2000.0 TB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(format_bytes(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace kovane::storage
