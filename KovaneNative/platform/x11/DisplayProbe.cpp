/*
 * Opens a short-lived connection and checks its error state, since xcb_connect returns an object
 * even when connecting fails.
 */
#include "platform/x11/DisplayProbe.h"

#include <xcb/xcb.h>

#include <memory>

namespace kovane::native::x11 {

bool displayReachable() {
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                          &xcb_disconnect);
  return connection && xcb_connection_has_error(connection.get()) == 0;
}

}  // namespace kovane::native::x11
