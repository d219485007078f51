#pragma once

// What the screen and sound tests need around the code under test: programs that put windows on
// the private X server or play into the null sink, and shell commands whose output is read.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "native/child_process.h"
#include "platform/x11/Monitors.h"
#include "platform/x11/Windows.h"
#include "support/pace.h"

extern char** environ;

namespace kovane::native::testing {

// A program started for a test and ended (by its pid) when the test lets go of it.
class Child {
 public:
  explicit Child(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&pid_, args[0], &files, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Asks the program to end; one that has not ended a while later (a player busy with its window
  // under load) is killed, so a test never waits on it for good.
  void stop() {
    if (pid_ <= 0) return;  // never kill(-1) or kill(0)
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kovane::testing::scaled(std::chrono::seconds(2));
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// A borderless window of one colour (or a moving test picture, `rate` new ones a second, when
// colour is empty) at a place.
inline std::vector<std::string> colourWindow(const std::string& title, const std::string& colour, int x, int y, int w,
                                             int h, int rate = 30) {
  const std::string size = std::to_string(w) + "x" + std::to_string(h);
  const std::string source = colour.empty() ? "testsrc2=size=" + size + ":rate=" + std::to_string(rate)
                                            : "color=c=" + colour + ":size=" + size + ":rate=10";
  return {"ffplay",
          "-loglevel",
          "quiet",
          "-noborder",
          "-left",
          std::to_string(x),
          "-top",
          std::to_string(y),
          "-window_title",
          title,
          "-f",
          "lavfi",
          "-i",
          source};
}

// Makes a window say it belongs to the process `pid` (_NET_WM_PID), which decides whether it is
// the program's own.
inline void setWindowPid(std::uint32_t window, long pid) {
  shell("xprop -id " + std::to_string(window) + " -f _NET_WM_PID 32c -set _NET_WM_PID " + std::to_string(pid));
}

// Waits for a viewable window with this title, for at most `timeout` on an idle machine.
inline std::optional<x11::ScreenWindow> waitForWindow(const std::string& title,
                                                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + kovane::testing::scaled(timeout);
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto windows = x11::listScreenWindows()) {
      for (const auto& w : *windows) {
        if (w.title == title && w.viewable) return w;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// The identifier of the private X server's main display.
inline std::uint32_t mainDisplay() {
  auto monitors = x11::listMonitors();
  return monitors && !monitors->empty() ? x11::primaryMonitor(*monitors)->id : 0;
}

}  // namespace kovane::native::testing
