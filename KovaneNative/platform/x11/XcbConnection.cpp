/*
 * Opens a private X connection and finds the root window of the display's default screen; every
 * early return closes the connection through its owner.
 */
#include "platform/x11/XcbConnection.h"

namespace kovane::native::x11 {

std::optional<DisplayConnection> connectToDisplay() {
  int screenNumber = 0;
  XcbConnectionPtr connection(xcb_connect(nullptr, &screenNumber));
  if (!connection || xcb_connection_has_error(connection.get()) != 0) return std::nullopt;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  // Screens can only be stepped through: number 1 takes one step.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return std::nullopt;
  const xcb_window_t root = screens.data->root;
  return DisplayConnection{std::move(connection), root};
}

}  // namespace kovane::native::x11
