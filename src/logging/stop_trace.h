#pragma once

// Steps of a recording's stop and finish, written to standard error with the monotonic clock when
// the environment names KOVANE_STOP_TRACE; the stop benchmark reads them to tell where the time
// between Stop and the library row goes. Callable from any thread.

#include <string_view>

namespace kovane::log {

bool stop_tracing();
void stop_mark(std::string_view step);

}  // namespace kovane::log
