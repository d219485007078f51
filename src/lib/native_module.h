#pragma once

// The program's native layer is a module of its own beside the program (lib/kovane-capture once
// installed): its media libraries are many and slow to load, so it loads on a thread of its own
// while the window and its web view start, and the first native call waits for it.

#include "kovane_native.h"

namespace kovane {

// Starts loading the native layer, which gets `handler` for its events once loaded. Call once.
void start_loading_native_module(KovaneNativeEventHandler handler);

}  // namespace kovane
