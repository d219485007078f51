#pragma once

namespace kovane {

// The whole life of the host process; returns only when start-up fails.
[[noreturn]] void run_app(int argc, char** argv);

}  // namespace kovane
