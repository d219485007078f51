#pragma once

// The native layer as the program runs it: its shared object is loaded on a thread of its own while
// the window opens, and the C functions of kovane_native.h wait for it. An event handler set
// before then is handed over once the layer is there.

namespace kovane::native_module {

void start_loading();

}  // namespace kovane::native_module
