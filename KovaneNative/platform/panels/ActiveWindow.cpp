/*
 * Reads the active window from a property of the X root window, and asks for a window to be
 * activated by sending the root a client message. Without an X connection the first gives none and
 * the second does nothing.
 */
#include "platform/panels/ActiveWindow.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include "platform/x11/Connection.h"
#include "platform/x11/Properties.h"

namespace kovane::native::panels::gtk {

std::optional<std::uint32_t> activeWindowOfAnotherProgram() {
  auto connection = x11::Connection::shared();
  if (!connection) return std::nullopt;
  x11::Connection& c = **connection;
  const auto active = x11::property(c, c.root(), c.atom("_NET_ACTIVE_WINDOW"), 1).cardinals();
  if (active.empty() || active.front() == 0) return std::nullopt;
  // A window that does not state its process id counts as another program's.
  const auto pid = x11::property(c, active.front(), c.atom("_NET_WM_PID"), 1).cardinals();
  if (!pid.empty() && pid.front() == static_cast<std::uint32_t>(::getpid())) return std::nullopt;
  return active.front();
}

void activateWindow(std::uint32_t window) {
  auto connection = x11::Connection::shared();
  if (!connection) return;
  x11::Connection& c = **connection;
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = c.atom("_NET_ACTIVE_WINDOW");
  message.data.data32[0] = 2;  // from a pager-like tool: the window manager does as asked
  message.data.data32[1] = XCB_CURRENT_TIME;
  // The window manager listens on the root with these masks, so the message goes there and not to
  // the window itself. The flush pushes it out of xcb's buffer.
  xcb_send_event(c.raw(), 0, c.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c.raw());
}

}  // namespace kovane::native::panels::gtk
