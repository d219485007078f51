#pragma once

// The one way this process connects to the sound server. While it connects, the client library
// narrows the process's file-creation mask to make its runtime folder and then puts back the mask it
// found: two connects at once can leave the narrow mask for good, and a file any thread makes in
// between would be private to the user. So connects run one at a time, each on a short-lived thread
// whose file-system attributes (the mask among them) are its own; and the mask the process started
// with is put back should the library still have left another.

#include <sys/types.h>

struct pa_context;

namespace kovane::native::pulse {

// pa_context_connect to the default server without starting one; its result.
int connectContext(pa_context* context);

// The process's file-creation mask now, read without changing it.
mode_t currentFileMask();
// The mask the process had when this library was loaded, before any connect.
mode_t startFileMask();

}  // namespace kovane::native::pulse
