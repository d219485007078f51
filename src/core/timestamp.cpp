/*
 * Converts between system clock instants and RFC 3339 text by calendar arithmetic, without a
 * locale or a time-zone database. Formatting splits an instant into a day and a time of day.
 * Parsing moves one position through the text with two small readers that advance it only on
 * success, then checks the ranges and takes off the offset.
 */
#include "core/timestamp.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace kovane {

std::string format_timestamp(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  // Rounds down, not toward zero, so instants before 1970 come out right: one millisecond before
  // it gives the day 1969-12-31 and the time 23:59:59.999, never a negative time of day.
  const auto millis = floor<milliseconds>(instant);
  const auto day = floor<days>(millis);
  const year_month_day ymd{day};
  const hh_mm_ss time{millis - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

std::string timestamp_now() {
  return format_timestamp(std::chrono::system_clock::now());
}

namespace {

// Reads exactly `count` digits at `pos`.
std::optional<int> digits(std::string_view text, std::size_t& pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return value;
}

bool expect(std::string_view text, std::size_t& pos, std::string_view any_of) {
  if (pos >= text.size() || any_of.find(text[pos]) == std::string_view::npos) return false;
  ++pos;
  return true;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_timestamp(std::string_view text) {
  using namespace std::chrono;
  std::size_t pos = 0;
  const auto year = digits(text, pos, 4);
  if (!year || !expect(text, pos, "-")) return std::nullopt;
  const auto month = digits(text, pos, 2);
  if (!month || !expect(text, pos, "-")) return std::nullopt;
  const auto day = digits(text, pos, 2);
  if (!day || !expect(text, pos, "Tt ")) return std::nullopt;
  const auto hour = digits(text, pos, 2);
  if (!hour || !expect(text, pos, ":")) return std::nullopt;
  const auto minute = digits(text, pos, 2);
  if (!minute || !expect(text, pos, ":")) return std::nullopt;
  const auto second = digits(text, pos, 2);
  if (!second) return std::nullopt;
  nanoseconds fraction{0};
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    const std::size_t start = pos;
    std::int64_t scaled = 0;
    int kept = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the ninth are read but not kept, so a long fraction can neither overflow nor
      // fail.
      if (kept < 9) {
        scaled = scaled * 10 + (text[pos] - '0');
        ++kept;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // Fills up to nanoseconds: ".12" leaves 12 with two digits kept, and seven more tens make
    // 120,000,000.
    for (; kept < 9; ++kept) scaled *= 10;
    fraction = nanoseconds(scaled);
  }
  minutes offset{0};
  // The "Z" is consumed by the test itself and the offset stays zero.
  if (expect(text, pos, "Zz")) {
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    const auto oh = digits(text, pos, 2);
    if (!oh || !expect(text, pos, ":")) return std::nullopt;
    const auto om = digits(text, pos, 2);
    if (!om || *oh > 23 || *om > 59) return std::nullopt;
    // The sign covers hours and minutes alike: "-05:30" gives -330.
    offset = minutes(sign * (*oh * 60 + *om));
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                            std::chrono::day(static_cast<unsigned>(*day))};
  // Second 60 is let through for leap seconds and rolls over: 23:59:60 becomes 00:00:00 of the
  // next day.
  if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
  const auto local = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) + fraction;
  // The offset says how far local time is ahead of UTC, so 07:08+02:00 becomes 05:08.
  return time_point_cast<system_clock::duration>(local - offset);
}

}  // namespace kovane
