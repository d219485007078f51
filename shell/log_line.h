#pragma once

// The text of one log record: "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message" and a line feed,
// with the time in UTC.

#include <chrono>
#include <string>
#include <string_view>

#include <spdlog/common.h>

namespace kovane::shell {

// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE"; critical records count as errors.
std::string_view log_level_text(spdlog::level::level_enum level);

void append_log_line(std::string& out, std::chrono::system_clock::time_point time, std::string_view target,
                     spdlog::level::level_enum level, std::string_view message);

std::string format_log_line(std::chrono::system_clock::time_point time, std::string_view target,
                            spdlog::level::level_enum level, std::string_view message);

}  // namespace kovane::shell
