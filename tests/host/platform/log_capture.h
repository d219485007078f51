#pragma once

// Collects the log lines written while it lives, as "[target][LEVEL] message", so tests can
// check the lines the program promises. One sink is added to the default logger once; captures
// attach to it under its lock, so tasks still logging on other threads never see the logger's
// sink list change under them.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace kovane::platform_testing {

class LogCapture {
 public:
  LogCapture() {
    auto& sink = shared_sink();
    std::lock_guard lock(sink.captures_mutex);
    sink.captures.push_back(this);
  }
  ~LogCapture() {
    auto& sink = shared_sink();
    std::lock_guard lock(sink.captures_mutex);
    std::erase(sink.captures, this);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(lines_mutex_);
    return lines_;
  }
  // The lines that contain `part`.
  std::vector<std::string> matching(std::string_view part) const {
    std::vector<std::string> out;
    for (auto& line : lines()) {
      if (line.find(part) != std::string::npos) out.push_back(line);
    }
    return out;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& msg) override {
      const auto line = fmt::format("[{}][{}] {}", std::string_view(msg.logger_name.data(), msg.logger_name.size()),
                                    level_name(msg.level), std::string_view(msg.payload.data(), msg.payload.size()));
      std::lock_guard lock(captures_mutex);
      for (auto* capture : captures) {
        std::lock_guard line_lock(capture->lines_mutex_);
        capture->lines_.push_back(line);
      }
    }
    void flush_() override {}
    static std::string_view level_name(spdlog::level::level_enum level) {
      switch (level) {
        case spdlog::level::err: return "ERROR";
        case spdlog::level::warn: return "WARN";
        case spdlog::level::info: return "INFO";
        case spdlog::level::debug: return "DEBUG";
        default: return "TRACE";
      }
    }
    std::mutex captures_mutex;
    std::vector<LogCapture*> captures;
  };

  static Sink& shared_sink() {
    static std::shared_ptr<Sink> sink = [] {
      auto made = std::make_shared<Sink>();
      spdlog::default_logger()->sinks().push_back(made);
      return made;
    }();
    return *sink;
  }

  mutable std::mutex lines_mutex_;
  std::vector<std::string> lines_;
};

}  // namespace kovane::platform_testing
