/*
 * Writes a trace line for each step, if tracing was on at the first call.
 */
#include "bridge/StopTrace.h"

#include <cstdlib>

#include "kovane_trace_line.h"

namespace kovane::native {

void stopMark(std::string_view step) {
  // Read once, so later changes to the environment have no effect; even an empty value turns
  // tracing on.
  static const bool tracing = std::getenv("KOVANE_STOP_TRACE") != nullptr;
  if (!tracing) return;
  trace::write_line("kovane-stop", "native: ", step);
}

}  // namespace kovane::native
