#include "logging/stop_trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace kovane::log {

bool stop_tracing() {
  static const bool enabled = std::getenv("KOVANE_STOP_TRACE") != nullptr;
  return enabled;
}

void stop_mark(std::string_view step) {
  if (!stop_tracing()) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // One write per line, so that lines of two threads never interleave.
  std::fprintf(stderr, "kovane-stop %lld.%06ld %.*s\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000,
               static_cast<int>(step.size()), step.data());
}

}  // namespace kovane::log
