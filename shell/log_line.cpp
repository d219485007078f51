/*
 * Turns a record's time, target, level and message into one line of text, with format_log_line
 * wrapping append_log_line for callers that have no buffer of their own.
 */
#include "shell/log_line.h"

#include <ctime>
#include <iterator>

#include <fmt/format.h>

namespace kovane::shell {

std::string_view log_level_text(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return "TRACE";
    case spdlog::level::debug: return "DEBUG";
    case spdlog::level::info: return "INFO";
    case spdlog::level::warn: return "WARN";
    default: return "ERROR";
  }
}

// Adds to whatever `out` already holds and does not clear it, so several lines can share one
// buffer.
void append_log_line(std::string& out, std::chrono::system_clock::time_point time, std::string_view target,
                     spdlog::level::level_enum level, std::string_view message) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // tm_year counts from 1900 and tm_mon from zero: March 2024 arrives as 124 and 2 and is printed
  // as 2024-03.
  fmt::format_to(std::back_inserter(out), "[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}][{}][{}] {}\n", utc.tm_year + 1900,
                 utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, target, log_level_text(level),
                 message);
}

std::string format_log_line(std::chrono::system_clock::time_point time, std::string_view target,
                            spdlog::level::level_enum level, std::string_view message) {
  std::string out;
  append_log_line(out, time, target, level, message);
  return out;
}

}  // namespace kovane::shell
