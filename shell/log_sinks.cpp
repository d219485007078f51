/*
 * Connects spdlog to the program's own line format and log file. install_logging builds one logger
 * over standard output and, when it can be opened, the file; a record then passes through
 * LogLineFormatter and, in the file sink, on to KeepOneLogFile as one finished line.
 */
#include "shell/log_sinks.h"

#include <cstdio>
#include <system_error>
#include <vector>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "shell/log_line.h"

namespace kovane::shell {

// The program's own records default to this target when they go through spdlog directly.
constexpr const char* kDefaultTarget = "kovane_capture_lib";

void LogLineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
  std::string line;
  // spdlog's views carry a length and need not end in a null byte, so both are rebuilt from
  // pointer and size.
  append_log_line(line, msg.time, std::string_view(msg.logger_name.data(), msg.logger_name.size()), msg.level,
                  std::string_view(msg.payload.data(), msg.payload.size()));
  dest.append(line.data(), line.data() + line.size());
}

std::unique_ptr<spdlog::formatter> LogLineFormatter::clone() const {
  return std::make_unique<LogLineFormatter>();
}

// Sets the base class's formatter_ directly, because set_formatter_ and set_pattern_ are
// overridden to do nothing. A later pattern change on the logger therefore leaves the file's
// format as it is.
KeepOneFileSink::KeepOneFileSink(KeepOneLogFile file) : file_(std::move(file)) {
  formatter_ = std::make_unique<LogLineFormatter>();
}

void KeepOneFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t buffer;
  formatter_->format(msg, buffer);
  auto written = file_.write(std::string_view(buffer.data(), buffer.size()));
  // A full disk must not flood standard error: say it once, then keep trying quietly.
  if (!written && !reported_failure_) {
    reported_failure_ = true;
    std::fprintf(stderr, "log file: %s\n", written.error().c_str());
  } else if (written) {
    // A successful write arms the message again, so a second outage after a recovery is reported
    // once too.
    reported_failure_ = false;
  }
}

std::expected<void, std::string> install_logging(const std::filesystem::path& log_dir, const std::string& file_name,
                                                 std::size_t max_file_size) {
  std::vector<spdlog::sink_ptr> sinks;
  auto out = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  out->set_formatter(std::make_unique<LogLineFormatter>());
  sinks.push_back(out);

  std::string problem;
  std::error_code ec;
  std::filesystem::create_directories(log_dir, ec);
  // A folder or file failure is kept in `problem` rather than returned here, since the logger must
  // still be installed with standard output alone.
  if (ec) {
    problem = "cannot create the log folder " + log_dir.string() + ": " + ec.message();
  } else if (auto file = KeepOneLogFile::open(log_dir / file_name, max_file_size)) {
    sinks.push_back(std::make_shared<KeepOneFileSink>(std::move(*file)));
  } else {
    problem = file.error();
  }

  for (auto& sink : sinks) sink->set_level(spdlog::level::info);
  auto logger = std::make_shared<spdlog::logger>(kDefaultTarget, sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::info);
  // Each record at info or above is flushed at once, so standard output does not hold lines back
  // in its buffer.
  logger->flush_on(spdlog::level::info);
  spdlog::set_default_logger(std::move(logger));
  if (!problem.empty()) return std::unexpected(problem);
  return {};
}

}  // namespace kovane::shell
