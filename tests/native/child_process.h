#pragma once

// Running things apart from the test: a shell command whose output is read, and a piece of the
// test in a forked child (to kill it mid-write or to limit how large its files may grow).

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace kovane::native::testing {

// What the command printed on standard output.
inline std::string shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

struct ChildEnd {
  bool exited = false;
  int code = -1;   // exit code when exited
  int signal = 0;  // the signal that ended it otherwise
};

// Runs `body` in a forked child whose files may not grow past `fileLimit` bytes (0: no limit),
// as on a disk that fills; the child exits with what body returns.
inline ChildEnd inChild(const std::function<int()>& body, rlim_t fileLimit = 0) {
  const pid_t child = fork();
  if (child == 0) {
    if (fileLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{fileLimit, fileLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    _exit(body());
  }
  ChildEnd end;
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return end;
  end.exited = WIFEXITED(status);
  end.code = end.exited ? WEXITSTATUS(status) : -1;
  end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return end;
}

}  // namespace kovane::native::testing
