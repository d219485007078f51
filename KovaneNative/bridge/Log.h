#pragma once

// The native layer's loggers, one per category. Records carry the logger name
// "com.kovane.capture::<category>" and go to the sinks of the process's default spdlog logger,
// so the host's formatter and log file apply to native lines as well.

#include <string>
#include <string_view>

#include <fmt/core.h>

namespace kovane::native {

inline constexpr std::string_view kApplicationIdentifier = "com.kovane.capture";

class Logger {
 public:
  enum class Level { debug, info, warning, error };

  explicit Logger(std::string_view category);

  bool enabled(Level level) const;
  void write(Level level, std::string_view message) const;

  template <class... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) const {
    log(Level::error, format, std::forward<Args>(args)...);
  }
  template <class... Args>
  void warning(fmt::format_string<Args...> format, Args&&... args) const {
    log(Level::warning, format, std::forward<Args>(args)...);
  }
  template <class... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) const {
    log(Level::info, format, std::forward<Args>(args)...);
  }
  template <class... Args>
  void debug(fmt::format_string<Args...> format, Args&&... args) const {
    log(Level::debug, format, std::forward<Args>(args)...);
  }

  std::string_view name() const { return name_; }

 private:
  template <class... Args>
  void log(Level level, fmt::format_string<Args...> format, Args&&... args) const {
    if (!enabled(level)) return;
    write(level, fmt::vformat(format, fmt::make_format_args(args...)));
  }

  std::string name_;
};

// Each logger is made once, on first use, from any thread.
namespace Log {
const Logger& bridge();
const Logger& capture();
const Logger& encoder();
const Logger& media();
const Logger& permissions();
const Logger& ui();
}  // namespace Log

}  // namespace kovane::native
