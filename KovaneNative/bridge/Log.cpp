/*
 * Passes log records to the sinks of spdlog's default logger under this layer's own names. Each
 * write looks that logger up anew, so one the host has installed by then takes effect. It is held
 * by raw pointer only, so it must not be replaced while another thread is writing.
 */
#include "bridge/Log.h"

#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

namespace kovane::native {
namespace {

spdlog::level::level_enum toSpdlog(Logger::Level level) {
  switch (level) {
    case Logger::Level::debug: return spdlog::level::debug;
    case Logger::Level::info: return spdlog::level::info;
    case Logger::Level::warning: return spdlog::level::warn;
    case Logger::Level::error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

Logger::Logger(std::string_view category) : name_(std::string(kApplicationIdentifier) + "::" + std::string(category)) {}

bool Logger::enabled(Level level) const {
  return spdlog::default_logger_raw()->should_log(toSpdlog(level));
}

void Logger::write(Level level, std::string_view message) const {
  auto* logger = spdlog::default_logger_raw();
  const auto lvl = toSpdlog(level);
  // Callers may use write directly, without the check that the formatting methods make first.
  if (!logger->should_log(lvl)) return;
  // The record is built by hand because the default logger would stamp it with its own name
  // instead of name_.
  spdlog::details::log_msg msg(spdlog::string_view_t(name_.data(), name_.size()), lvl,
                               spdlog::string_view_t(message.data(), message.size()));
  for (auto& sink : logger->sinks()) {
    // A failing sink must never take a native thread down.
    try {
      if (sink->should_log(lvl)) sink->log(msg);
    } catch (...) {
    }
  }
  // Going straight to the sinks skips the logger's own flush; with a flush level of warn, warnings
  // and errors flush and info does not.
  if (lvl >= logger->flush_level()) {
    for (auto& sink : logger->sinks()) {
      try {
        sink->flush();
      } catch (...) {
      }
    }
  }
}

// Never destroyed: detached native threads may still log while the process exits.
namespace Log {
const Logger& bridge() {
  static const Logger* logger = new Logger("bridge");
  return *logger;
}
const Logger& capture() {
  static const Logger* logger = new Logger("capture");
  return *logger;
}
const Logger& encoder() {
  static const Logger* logger = new Logger("encoder");
  return *logger;
}
const Logger& media() {
  static const Logger* logger = new Logger("media");
  return *logger;
}
const Logger& permissions() {
  static const Logger* logger = new Logger("permissions");
  return *logger;
}
const Logger& ui() {
  static const Logger* logger = new Logger("ui");
  return *logger;
}
}  // namespace Log

}  // namespace kovane::native
