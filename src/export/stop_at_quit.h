#pragma once

// What a quit does to the exports still running: each of the user's is cancelled, so the native
// side removes its working file, and journalled as stopped by the quit for the next start to
// tell. The quit waits a short while for the cancels to end, never long: what a cancel has not
// removed by then is the next start's to sweep. Exports the program runs for itself are left to
// end with the process.

#include "core/core.h"
#include "runtime/runtime.h"

namespace kovane::exports {

runtime::Task<void> stop_exports_at_quit(CoreRef core);

}  // namespace kovane::exports
