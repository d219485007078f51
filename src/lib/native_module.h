#pragma once

// The program's native layer is a module of its own beside the program (lib/kovane-capture once
// installed): its media libraries are many and slow to load, so it loads on a thread of its own
// while the window and its web view start, and the first native call waits for it.

#include "kovane_native.h"

namespace kovane {

// Has the native layer load once the main loop first has nothing to do (GTK needs the loader's
// lock while it brings the window up, and the web view's processes need the loop meanwhile); the
// layer gets `handler` for its events. Native calls made before then wait for it. Call once, on the
// main thread.
void load_native_module_when_idle(KovaneNativeEventHandler handler);

}  // namespace kovane
