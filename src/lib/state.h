#pragma once

// The registry of shared state that commands fetch: registered once by the setup hook; a second
// registration keeps the first. While the setup hook's work is under way, commands wait for it
// instead of finding the state missing.

#include <functional>

#include "core/core.h"

namespace kovane {

// Registers `core`; returns false (and drops the new one) when a Core is already registered.
bool manage_core(CoreRef core);
// The registered Core, or null before the setup hook registered it.
CoreRef core_state();

// From here until finish_setup, work handed to after_setup waits.
void begin_setup();
void finish_setup();
// Runs `work` once the setup under way has finished; at once when none is under way.
void after_setup(std::function<void()> work);

}  // namespace kovane
