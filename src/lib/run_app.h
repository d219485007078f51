#pragma once

namespace kovane {

// The whole life of the host process; returns only when start-up fails. `load_native_layer` makes
// the native layer's functions available (or starts to: they wait for it) and is called as soon as
// the run is known to need them.
[[noreturn]] void run_app(int argc, char** argv, void (*load_native_layer)());

}  // namespace kovane
