#pragma once

// An export as the user waits for it: the host core already running (one host driver for every
// run, as the program is), timed from the start_export call to the completed job with its file in
// place. Each run also keeps when the answer came back (the job's start), when the file took its
// name (the writing done) and the CPU time and peak memory of the whole process meanwhile.
// The driver's own memory can be read between runs too.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "side_by_side.h"

namespace kovane::bench {

struct HostRun : FileRun {
  double answered = 0;   // seconds to start_export's answer
  double written = 0;    // seconds until the output took its name
  nlohmann::json ended;  // the job's last "export://updated" payload
};

// How a driver runs beside the defaults: with the X server (it records the screen), and with its
// log lines written to a file.
struct HostOptions {
  bool display = false;
  std::filesystem::path log;  // /dev/null when empty
};

class HostSession {
 public:
  // The host driver on a data folder, with the environment the recording was made in.
  HostSession(const std::string& driver, const std::filesystem::path& data,
              const std::vector<std::pair<std::string, std::string>>& env, const HostOptions& options = {}) {
    const std::string log = options.log.empty() ? "/dev/null" : options.log.string();
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      const int errors = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(errors, 2);
      for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
      if (!options.display) unsetenv("DISPLAY");
      execl(driver.c_str(), driver.c_str(), "--data", data.c_str(), "--timeout", "900", "-",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~HostSession() {
    if (to_ >= 0) close(to_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (from_ >= 0) close(from_);
  }
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;

  bool ok() const { return pid_ > 0; }

  // Sends one command and returns its answer (the events before it are dropped).
  std::optional<nlohmann::json> ask(const std::string& command, const nlohmann::json& args, double seconds = 120) {
    if (!send(command, args)) return std::nullopt;
    const auto until =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    while (auto line = next(until)) {
      if (line->contains("ok")) return line;
    }
    return std::nullopt;
  }

  // One command timed from its sending: when it answered, and when the first event named `event`
  // came before that answer.
  struct Timed {
    std::optional<nlohmann::json> answer;
    double answered = 0;
    std::optional<double> event;
  };
  Timed askTimed(const std::string& command, const nlohmann::json& args, const std::string& event,
                 double seconds = 120) {
    Timed timed;
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (!send(command, args)) return timed;
    const auto until =
        start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    while (auto line = next(until)) {
      if (!timed.event && line->value("event", "") == event) timed.event = since();
      if (!line->contains("ok")) continue;
      timed.answered = since();
      timed.answer = std::move(line);
      break;
    }
    return timed;
  }

  // start_export of `request` until the job ends; its file is then moved to `output`. Each run
  // writes a name of its own, in this process too: the library keeps a row for every file it
  // exported, and a work folder kept from an earlier run holds their names.
  HostRun exportOnce(nlohmann::json request, const std::filesystem::path& output) {
    std::filesystem::remove(output);
    const std::filesystem::path written =
        output.parent_path() / (output.stem().string() + "-" + std::to_string(getpid()) + "-" +
                                std::to_string(++runs_) + output.extension().string());
    std::filesystem::remove(written);
    request["output_path"] = written.string();
    const double cpuBefore = cpuSeconds();
    resetPeakMemory();
    HostRun run = runJob("start_export", {{"request", request}}, written);
    run.cpu = cpuSeconds() - cpuBefore;
    run.rssMiB = peakMemoryMiB();
    std::error_code ec;
    std::filesystem::rename(written, output, ec);
    run.bytes = std::filesystem::file_size(output, ec);
    run.ok = run.ok && !ec && run.bytes > 0;
    return run;
  }

  // A command that starts an export job (start_export, start_project_export), until the job ends:
  // its wall time, when the command answered and, given the file the job writes, when that file
  // took its name. The job's last "export://updated" payload is kept in `ended`.
  HostRun runJob(const std::string& command, const nlohmann::json& args, const std::filesystem::path& written = {}) {
    HostRun run;
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (!send(command, args)) return run;
    std::string job;
    std::error_code ec;
    const auto until = start + std::chrono::minutes(15);
    while (std::chrono::steady_clock::now() < until) {
      if (!written.empty() && run.written == 0 && std::filesystem::exists(written, ec)) run.written = since();
      auto line = next(std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
      if (!line) {
        if (!alive()) break;
        continue;
      }
      if (line->contains("ok")) {
        run.answered = since();
        if (!(*line)["ok"].get<bool>()) {
          std::fprintf(stderr, "  %s failed: %s\n", command.c_str(), line->dump().c_str());
          return run;
        }
        job = (*line)["result"].value("id", "");
        continue;
      }
      if (line->value("event", "") != "export://updated") continue;
      const auto& payload = (*line)["payload"];
      const std::string state = payload.value("state", "");
      if ((!job.empty() && payload.value("id", "") != job) || state == "running") continue;
      run.wall = since();
      run.ok = state == "completed";
      run.ended = payload;
      if (!run.ok) std::fprintf(stderr, "  the export ended %s: %s\n", state.c_str(), payload.dump().c_str());
      break;
    }
    if (!written.empty() && run.written == 0 && std::filesystem::exists(written, ec)) run.written = run.wall;
    return run;
  }

  // The driver's resident memory now (VmRSS), and the most it held since resetPeakMemory (VmHWM).
  double residentMiB() const { return statusMiB("VmRSS:"); }
  double peakMemoryMiB() const { return statusMiB("VmHWM:"); }
  void resetPeakMemory() const { std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5"; }

  // The driver's CPU time so far, every thread of it (fields 14 and 15 of its stat line).
  double cpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip;
    double user = 0;
    double system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  bool send(const std::string& command, const nlohmann::json& args) {
    const std::string line = command + " " + args.dump() + "\n";
    return write(to_, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }

  bool alive() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  // The next JSON line the driver printed, waiting until `until`.
  std::optional<nlohmann::json> next(std::chrono::steady_clock::time_point until) {
    for (;;) {
      if (const auto end = pending_.find('\n'); end != std::string::npos) {
        const std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        auto parsed = nlohmann::json::parse(line, nullptr, false);
        if (parsed.is_object()) return parsed;
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      char buffer[65536];
      const ssize_t n = read(from_, buffer, sizeof buffer);
      if (n <= 0) return std::nullopt;
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  double statusMiB(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with(field)) return std::stod(line.substr(field.size())) / 1024;
    }
    return 0;
  }

  pid_t pid_ = -1;
  int runs_ = 0;
  int to_ = -1;
  int from_ = -1;
  std::string pending_;
};

}  // namespace kovane::bench
