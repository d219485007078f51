#pragma once

// Milestones of the program's start, written to standard error with the monotonic clock when the
// environment names KOVANE_STARTUP_TRACE; the start-up benchmark reads them to tell where the
// time before the first screen goes. Callable from any thread.

#include <string_view>

namespace kovane::shell {

bool startup_tracing();
void startup_mark(std::string_view milestone, std::string_view detail = {});

// While tracing, the page reports through a message handler of this name the frames in which its
// screen changed (see startup_trace.cpp).
inline constexpr const char* kStartupTraceHandler = "kovaneStartup";
std::string_view startup_trace_page_script();

}  // namespace kovane::shell
