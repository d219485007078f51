#pragma once

// The process's main thread and its run loop (the GTK/GLib main loop), as the bridge needs them.
// Implemented by the platform adapter in platform/glib.

#include <functional>

namespace kovane::native::MainThread {

// True on the process's initial thread, the one that runs the main loop.
bool isCurrent();

// Queues work for the main loop; works posted from any threads run in the order posted.
void post(std::function<void()> work);

// Runs the main loop once on the main thread: returns after one source was handled or after
// about 10 ms, whichever comes first.
void runOnce();

// Makes a waiting runOnce return early (after the thing it waits for has happened).
void wake();

}  // namespace kovane::native::MainThread
