#pragma once

// A connection of one's own to the X display named by $DISPLAY, with its screen's root window.

#include <memory>
#include <optional>

#include <xcb/xcb.h>

namespace kovane::native::x11 {

struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnectionPtr = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

struct DisplayConnection {
  XcbConnectionPtr connection;
  xcb_window_t root = 0;
};

// None when the display cannot be reached or names no screen.
std::optional<DisplayConnection> connectToDisplay();

}  // namespace kovane::native::x11
