/*
 * Formats a recording's seconds as clock text; both forms drop the fraction through one helper, so
 * they never disagree on the second.
 */
#include "panels/ElapsedTime.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace kovane::native::panels {
namespace {

std::int64_t wholeSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return 0;
  // Far beyond any recording; keeps the conversion defined.
  constexpr double kLimit = 9.0e15;
  return static_cast<std::int64_t>(std::floor(std::min(seconds, kLimit)));
}

}  // namespace

std::string formatElapsedLong(double seconds) {
  const auto s = wholeSeconds(seconds);
  return fmt::format("{:02}:{:02}:{:02}", s / 3600, (s % 3600) / 60, s % 60);
}

// Below 3600 the minutes need no remainder: 3599.9 gives "59:59", 3600 gives "1:00:00".
std::string formatElapsedShort(double seconds) {
  const auto s = wholeSeconds(seconds);
  if (s < 3600) return fmt::format("{:02}:{:02}", s / 60, s % 60);
  return fmt::format("{}:{:02}:{:02}", s / 3600, (s % 3600) / 60, s % 60);
}

}  // namespace kovane::native::panels
