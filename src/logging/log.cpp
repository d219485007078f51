#include "logging/log.h"

#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

namespace kovane::log {
namespace {

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::Trace: return spdlog::level::trace;
    case Level::Debug: return spdlog::level::debug;
    case Level::Info: return spdlog::level::info;
    case Level::Warn: return spdlog::level::warn;
    case Level::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

bool enabled(Level level) { return spdlog::default_logger_raw()->should_log(to_spdlog(level)); }

void write(Level level, std::string_view target, std::string_view message) {
  // The target travels as the record's logger name so that one set of sinks serves every module.
  auto* logger = spdlog::default_logger_raw();
  const auto lvl = to_spdlog(level);
  if (!logger->should_log(lvl)) return;
  spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), lvl,
                               spdlog::string_view_t(message.data(), message.size()));
  for (auto& sink : logger->sinks()) {
    // A sink that throws (disk gone) must not take the caller down.
    try {
      if (sink->should_log(lvl)) sink->log(msg);
    } catch (...) {
    }
  }
  if (lvl >= logger->flush_level()) {
    for (auto& sink : logger->sinks()) {
      try {
        sink->flush();
      } catch (...) {
      }
    }
  }
}

}  // namespace kovane::log
