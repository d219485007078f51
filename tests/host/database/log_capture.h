/*
 * A LogCapture adds its sink to spdlog's default logger and takes it out again when destroyed.
 * Messages are stored with the logger's name as target, and readers get copies, so they can go
 * through them without holding the lock.
 */
#pragma once

// Collects the host's log lines while it is alive, for tests that check what was logged.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace kovane::testing {

class LogCapture {
 public:
  struct Line {
    std::string target;
    spdlog::level::level_enum level;
    std::string message;
  };

  LogCapture() : sink_(std::make_shared<Sink>()) { spdlog::default_logger()->sinks().push_back(sink_); }
  ~LogCapture() {
    auto& sinks = spdlog::default_logger()->sinks();
    std::erase(sinks, sink_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  std::vector<std::string> messages_of(std::string_view target) const {
    std::vector<std::string> out;
    for (const auto& line : lines()) {
      if (line.target == target) out.push_back(line.message);
    }
    return out;
  }
  void clear() {
    std::lock_guard lock(sink_->lines_mutex);
    sink_->lines.clear();
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    // Readers do not take base_sink's own mutex, so the vector needs this second one.
    std::mutex lines_mutex;
    std::vector<Line> lines;

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      // Name and payload are views that last only for this call, hence the copies into strings.
      lines.push_back({std::string(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                       std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
  };

  std::shared_ptr<Sink> sink_;
};

}  // namespace kovane::testing
