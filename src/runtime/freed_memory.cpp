#include "runtime/freed_memory.h"

#include <malloc.h>

namespace kovane::runtime {

namespace {
// glibc's own starting value for both; setting them keeps them from rising.
constexpr int kThresholdBytes = 128 * 1024;
}  // namespace

void keep_allocator_thresholds_fixed() {
  mallopt(M_MMAP_THRESHOLD, kThresholdBytes);
  mallopt(M_TRIM_THRESHOLD, kThresholdBytes);
}

void return_freed_memory() {
  malloc_trim(0);
}

}  // namespace kovane::runtime
