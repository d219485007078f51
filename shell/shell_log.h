#pragma once

// The shell's own log lines, written through the default logger's sinks with the target as the
// record's logger name (the same path the host's logging facade takes).

#include <string_view>

#include <fmt/format.h>
#include <spdlog/common.h>

namespace kovane::shell {

void shell_log(spdlog::level::level_enum level, std::string_view target, std::string_view message);

template <class... Args>
void shell_log(spdlog::level::level_enum level, std::string_view target, fmt::format_string<Args...> format,
               Args&&... args) {
  shell_log(level, target, std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

}  // namespace kovane::shell
