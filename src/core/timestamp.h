#pragma once

#include <chrono>
#include <string>

namespace kovane {

// UTC as "%Y-%m-%dT%H:%M:%S%.3fZ", milliseconds truncated: 2026-03-05T07:08:09.123Z.
std::string format_timestamp(std::chrono::system_clock::time_point instant);
std::string timestamp_now();

}  // namespace kovane
