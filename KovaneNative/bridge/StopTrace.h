#pragma once

// Steps of a capture's end, written to standard error with the monotonic clock when the
// environment names KOVANE_STOP_TRACE, in the lines the host's own stop steps use; the stop
// benchmark reads them. Callable from any thread.

#include <string_view>

namespace kovane::native {

void stopMark(std::string_view step);

}  // namespace kovane::native
