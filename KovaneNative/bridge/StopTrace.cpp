#include "bridge/StopTrace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace kovane::native {

void stopMark(std::string_view step) {
  static const bool tracing = std::getenv("KOVANE_STOP_TRACE") != nullptr;
  if (!tracing) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "kovane-stop %lld.%06ld native: %.*s\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000,
               static_cast<int>(step.size()), step.data());
}

}  // namespace kovane::native
