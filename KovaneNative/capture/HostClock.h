#pragma once

// The one clock every capture sample is stamped on: the monotonic clock, in seconds.

#include <chrono>

namespace kovane::native {

inline double hostSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace kovane::native
