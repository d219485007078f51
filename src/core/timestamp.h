#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kovane {

// UTC as "%Y-%m-%dT%H:%M:%S%.3fZ", milliseconds truncated: 2026-03-05T07:08:09.123Z.
std::string format_timestamp(std::chrono::system_clock::time_point instant);
std::string timestamp_now();

// An RFC 3339 date and time ("2026-03-05T07:08:09.123Z", "...+02:00", fraction optional; "t",
// "z" and a space accepted as the standard allows); none when the text is not one.
std::optional<std::chrono::system_clock::time_point> parse_timestamp(std::string_view text);

}  // namespace kovane
