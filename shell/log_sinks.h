#pragma once

// The logging plugin: a formatter that prints the record's logger name as its target, the
// keep-one file sink, and the installation of both (plus standard output) on the default logger.
//
// Threads: sinks are synchronised by spdlog's sink mutex; install on the main thread at build.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include <spdlog/formatter.h>
#include <spdlog/sinks/base_sink.h>

#include "shell/log_file.h"

namespace kovane::shell {

class LogLineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
  std::unique_ptr<spdlog::formatter> clone() const override;
};

class KeepOneFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit KeepOneFileSink(KeepOneLogFile file);

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}
  void set_pattern_(const std::string&) override {}
  void set_formatter_(std::unique_ptr<spdlog::formatter>) override {}

 private:
  KeepOneLogFile file_;
  bool reported_failure_ = false;
};

// Replaces the default logger with one at Info writing to standard output and to `file_name` in
// `log_dir` (created if missing). When the file cannot be opened, logging goes on to standard
// output alone and the reason is returned as a warning text.
std::expected<void, std::string> install_logging(const std::filesystem::path& log_dir, const std::string& file_name,
                                                 std::size_t max_file_size);

}  // namespace kovane::shell
