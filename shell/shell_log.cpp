/*
 * Builds the spdlog record by hand, since the logger's own log call would stamp it with the
 * logger's name, then offers it to each sink that accepts the level and flushes right after the
 * write.
 */
#include "shell/shell_log.h"

#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>

namespace kovane::shell {

void shell_log(spdlog::level::level_enum level, std::string_view target, std::string_view message) {
  auto* logger = spdlog::default_logger_raw();
  if (!logger || !logger->should_log(level)) return;
  spdlog::details::log_msg msg(spdlog::string_view_t(target.data(), target.size()), level,
                               spdlog::string_view_t(message.data(), message.size()));
  for (auto& sink : logger->sinks()) {
    try {
      if (sink->should_log(level)) {
        sink->log(msg);
        sink->flush();
      }
    } catch (...) {
      // A failing sink must not take the shell down.
    }
  }
}

}  // namespace kovane::shell
