#pragma once

// The registry of shared state that commands fetch: registered once by the setup hook; a second
// registration keeps the first.

#include "core/core.h"

namespace kovane {

// Registers `core`; returns false (and drops the new one) when a Core is already registered.
bool manage_core(CoreRef core);
// The registered Core, or null before the setup hook registered it.
CoreRef core_state();

}  // namespace kovane
