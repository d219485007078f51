#pragma once

// A benchmark's measure of one command run as a child process: its wall time, and the CPU time
// and peak memory of it and its children, and what it printed where asked for.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kovane::bench {

struct Run {
  double wall = 0;
  double cpu = 0;
  double rssMiB = 0;
  bool ok = false;
};

// Runs a command through the shell, on the given cores (taskset's list) or on all.
inline Run measure(const std::string& command, const std::string& cores = "") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const std::string line = cores.empty() ? command : "taskset -c " + cores + " " + command;
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  Run run;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.rssMiB = static_cast<double>(usage.ru_maxrss) / 1024;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

struct RunWithOutput : Run {
  std::string output;
};

// Runs a command as measure() does, keeping what it printed on its standard output; its errors
// are dropped.
inline RunWithOutput measureWithOutput(const std::string& command) {
  const auto out = std::filesystem::temp_directory_path() / ("kovane-bench-" + std::to_string(::getpid()) + ".out");
  RunWithOutput run{measure(command + " > '" + out.string() + "' 2>/dev/null")};
  {
    std::ifstream in(out);
    run.output.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove(out);
  return run;
}

}  // namespace kovane::bench
