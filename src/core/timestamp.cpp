#include "core/timestamp.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace kovane {

std::string format_timestamp(std::chrono::system_clock::time_point instant) {
  using namespace std::chrono;
  const auto millis = floor<milliseconds>(instant);
  const auto day = floor<days>(millis);
  const year_month_day ymd{day};
  const hh_mm_ss time{millis - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count(), time.subseconds().count());
}

std::string timestamp_now() { return format_timestamp(std::chrono::system_clock::now()); }

}  // namespace kovane
