#pragma once

// The native test driver run as a process of its own: requests written to its standard input,
// replies and events read from its standard output on a thread, so a test can wait for an event,
// send the next request meanwhile, or kill the whole process.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/build_paths.h"
#include "support/pace.h"

extern char** environ;

namespace kovane::native::testing {

class DriverProcess {
 public:
  // `prefix` runs before the driver in the same shell (a ulimit, a trap); empty for none. The
  // driver's log lines go to `log` when given.
  explicit DriverProcess(const std::string& prefix = "", const std::string& log = "/dev/null") {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    const std::string command =
        prefix + (prefix.empty() ? "" : "; ") + "exec '" + kovane::test_paths::native_driver() + "' 2>'" + log + "'";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, in[0], 0);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addclose(&files, in[1]);
    posix_spawn_file_actions_addclose(&files, out[0]);
    const char* argv[] = {"/bin/bash", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/bash", &files, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    reader_ = std::thread([this, fd = out[0]] { read(fd); });
  }

  ~DriverProcess() {
    if (input_ >= 0) close(input_);
    // The driver ends when its input closes; one that hangs is stopped (by its own pid only).
    kovane::testing::wait_until([&] { return pid_ <= 0 || exited(); }, std::chrono::seconds(10),
                                std::chrono::milliseconds(100));
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (reader_.joinable()) reader_.join();
  }

  pid_t pid() const { return pid_; }

  // Sends a request without waiting for its reply (a test that kills the driver meanwhile).
  void send(const std::string& method, const nlohmann::json& params = nlohmann::json::object()) {
    const std::string line = nlohmann::json{{"method", method}, {"params", params}}.dump() + "\n";
    if (::write(input_, line.data(), line.size()) < 0) return;
  }

  // Sends a request and waits for its reply, for at most `timeout` on an idle machine.
  nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                      std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const std::string line = nlohmann::json{{"method", method}, {"params", params}}.dump() + "\n";
    if (::write(input_, line.data(), line.size()) < 0) return nullptr;
    std::unique_lock guard(lock_);
    if (!changed_.wait_for(guard, kovane::testing::scaled(timeout), [&] { return !replies_.empty() || ended_; })) {
      return nullptr;
    }
    if (replies_.empty()) return nullptr;
    auto reply = replies_.front();
    replies_.pop_front();
    return reply;
  }

  // The first event of that name not yet taken, waiting up to the timeout on an idle machine.
  std::optional<nlohmann::json> waitEvent(const std::string& name, std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    std::optional<nlohmann::json> found;
    changed_.wait_for(guard, kovane::testing::scaled(timeout), [&] {
      for (auto it = events_.begin(); it != events_.end(); ++it) {
        if ((*it)["event"] == name) {
          found = (*it)["data"];
          events_.erase(it);
          return true;
        }
      }
      return ended_;
    });
    return found;
  }

  // Waits until the recording's metrics say at least `frames` pictures are written; false when
  // they do not within the timeout (on an idle machine) or the driver ends. Takes no event from
  // waitEvent().
  bool waitForFramesWritten(std::uint64_t frames, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    std::unique_lock guard(lock_);
    bool written = false;
    changed_.wait_for(guard, kovane::testing::scaled(timeout), [&] {
      for (const auto& [at, event] : allEvents_) {
        const auto& count = event["data"]["frames_written"];
        if (event["event"] == "capture_metrics" && count.is_number() && count.get<std::uint64_t>() >= frames) {
          written = true;
        }
      }
      return written || ended_;
    });
    return written;
  }

  // Every event of that name so far, with the steady-clock time it arrived.
  std::vector<std::pair<std::chrono::steady_clock::time_point, nlohmann::json>> eventsNamed(const std::string& name) {
    std::lock_guard guard(lock_);
    std::vector<std::pair<std::chrono::steady_clock::time_point, nlohmann::json>> out;
    for (const auto& [at, event] : allEvents_) {
      if (event["event"] == name) out.emplace_back(at, event["data"]);
    }
    return out;
  }

  void killHard() {
    if (pid_ <= 0) return;  // never kill(-1) or kill(0)
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // Only ever asks about the driver's own pid.
  bool exited() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    return false;
  }

  void read(int fd) {
    std::string pending;
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        auto value = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
        pending.erase(0, end + 1);
        if (value.is_discarded() || !value.is_object()) continue;
        std::lock_guard guard(lock_);
        if (value.contains("event")) {
          events_.push_back(value);
          allEvents_.emplace_back(std::chrono::steady_clock::now(), value);
        } else {
          replies_.push_back(value);
        }
        changed_.notify_all();
      }
    }
    close(fd);
    std::lock_guard guard(lock_);
    ended_ = true;
    changed_.notify_all();
  }

  pid_t pid_ = -1;
  int input_ = -1;
  std::thread reader_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<nlohmann::json> replies_;
  std::deque<nlohmann::json> events_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, nlohmann::json>> allEvents_;
  bool ended_ = false;
};

// Waits on the recording's own clock until it holds `seconds`; what it holds then (0 when the
// recording stops holding more for a minute of an idle machine).
inline double awaitRecorded(DriverProcess& driver, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + kovane::testing::scaled(std::chrono::seconds(60));
  while (std::chrono::steady_clock::now() < deadline) {
    const double elapsed = driver.call("capture_status")["result"].value("elapsed_seconds", 0.0);
    if (elapsed >= seconds) return elapsed;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

}  // namespace kovane::native::testing
