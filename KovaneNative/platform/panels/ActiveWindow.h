#pragma once

// The window that had the keyboard before a full-screen panel took over, given back when the panel
// ends: the window manager's _NET_ACTIVE_WINDOW, unless it is one of this program's own.

#include <cstdint>
#include <optional>

namespace kovane::native::panels::gtk {

// None without a window manager, without an active window, or when it is this program's.
std::optional<std::uint32_t> activeWindowOfAnotherProgram();

// Asks the window manager to activate the window again.
void activateWindow(std::uint32_t window);

}  // namespace kovane::native::panels::gtk
