#ifndef KOVANE_TRACE_LINE_H
#define KOVANE_TRACE_LINE_H

/* The line every timed trace of the program writes (start-up, stop), in the native layer and the
   host alike: its tag, the monotonic clock in seconds and microseconds, then the text, on standard
   error, which the benchmarks read. C++ only. */

#ifdef __cplusplus

#include <time.h>

#include <cstdio>
#include <string_view>

namespace kovane::trace {

inline void write_line(std::string_view tag, std::string_view text, std::string_view detail = {}) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // One write per line, so that lines of two threads never interleave.
  std::fprintf(stderr, "%.*s %lld.%06ld %.*s%.*s\n", static_cast<int>(tag.size()), tag.data(),
               static_cast<long long>(now.tv_sec), now.tv_nsec / 1000, static_cast<int>(text.size()), text.data(),
               static_cast<int>(detail.size()), detail.data());
}

}  // namespace kovane::trace

#endif

#endif
