/*
 * Reads the environment once, on first use; the variable's mere presence, even when empty, turns
 * the lines on.
 */
#include "logging/stop_trace.h"

#include <cstdlib>

#include "kovane_trace_line.h"

namespace kovane::log {

bool stop_tracing() {
  static const bool enabled = std::getenv("KOVANE_STOP_TRACE") != nullptr;
  return enabled;
}

void stop_mark(std::string_view step) {
  if (!stop_tracing()) return;
  trace::write_line("kovane-stop", step);
}

}  // namespace kovane::log
