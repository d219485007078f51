/*
 * Runs a program with "--version" and returns the first line it prints, within a time limit.
 * Output comes through a pipe that is read until the program closes it; then the exit status is
 * collected. One deadline covers both phases, and a program that passes it is killed and reaped.
 */
#include "shell/updater/version_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "shell/unique_fd.h"

extern char** environ;

namespace kovane::shell::updater {
namespace {

constexpr std::size_t kMaxOutput = 4096;

// Starts the program with its output into `out`. A program file that another thread's child still
// holds open for writing for a moment ("text file busy") is tried again.
std::expected<pid_t, int> spawn_program(const std::filesystem::path& program, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends are close-on-exec, but the copy made by dup2 is not, so the child keeps only
  // its standard output.
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string path = program.string();
  char flag[] = "--version";
  char* argv[] = {const_cast<char*>(path.c_str()), flag, nullptr};
  int error = 0;
  pid_t pid = -1;
  // Up to five tries with 50 ms after each busy one, at most 250 ms of sleep, which the caller's
  // limit does not include. posix_spawn returns its error instead of setting errno.
  for (int attempt = 0; attempt < 5; ++attempt) {
    error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    if (error != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(error);
  return pid;
}

}  // namespace

std::expected<std::string, std::string> probe_version(const std::filesystem::path& program,
                                                      std::chrono::milliseconds limit) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return std::unexpected(fmt::format("it cannot be started: {}", std::strerror(errno)));
  UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  auto pid = spawn_program(program, write_end.get());
  // While this process holds a write end, the read below would never see the end of the output.
  write_end.reset();
  if (!pid) return std::unexpected(fmt::format("it cannot be started: {}", std::strerror(pid.error())));

  std::string output;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    // Computed anew each round, so interruptions do not extend the limit. The cast rounds down:
    // 0.6 ms left counts as 0 and ends the wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd wait{read_end.get(), POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The size is tested before appending, so 4095 bytes can still grow to 4607. Later output is
    // read and dropped, which keeps the child from blocking on a full pipe.
    if (output.size() < kMaxOutput) output.append(buffer, static_cast<std::size_t>(n));
  }
  // A program that closed its output may still run: it gets what is left of the limit.
  int status = 0;
  while (!timed_out) {
    const pid_t done = ::waitpid(*pid, &status, WNOHANG);
    if (done == *pid) break;
    if (done < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The child has not been reaped yet, so its pid cannot have passed to another process. The
  // blocking waitpid after the kill keeps it from staying a zombie.
  if (timed_out) {
    ::kill(*pid, SIGKILL);
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (timed_out) return std::unexpected(fmt::format("it did not answer within {} ms", limit.count()));
  // A crash or a non-zero exit refuses the program even if it printed the right line.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::unexpected(std::string("it failed to start"));
  // Without a newline, find gives npos and the whole output is returned.
  return output.substr(0, output.find('\n'));
}

}  // namespace kovane::shell::updater
