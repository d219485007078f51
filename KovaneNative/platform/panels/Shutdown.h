#pragma once

// Panels a bridge call waits on (area selection, colour picking, countdown) must answer before the
// process ends, or the waiting thread would never be let go: each registers how to cancel itself
// while it runs, and the process's exit runs what is still registered.

#include <cstdint>
#include <functional>

namespace kovane::native::panels::gtk {

// Main thread only; the token forgets the registration.
std::uint64_t cancelAtExit(std::function<void()> cancel);
void forgetAtExit(std::uint64_t token);

}  // namespace kovane::native::panels::gtk
