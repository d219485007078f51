/*
 * Answers two questions about the X display by trying them on a short-lived connection: whether a
 * root window pixel can be read, and whether XInput 2 is there. Nothing is kept between calls, and
 * a failure at any step counts as no.
 */
#include "platform/x11/AccessProbe.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kovane::native::x11 {
namespace {

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
struct CloseDisplay {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

bool screenCaptureAllowed() {
  int screenNumber = 0;
  std::unique_ptr<xcb_connection_t, Disconnect> connection(xcb_connect(nullptr, &screenNumber));
  // xcb_connect reports failure through a connection object in an error state, which must still be
  // disconnected.
  if (!connection || xcb_connection_has_error(connection.get()) != 0) return false;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  // The number comes from the display name: for :0.1 the iterator moves on once, to the second
  // screen.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return false;

  // One pixel is enough to learn whether the server gives its pixels out at all.
  const auto cookie = xcb_get_image(connection.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screens.data->root, 0, 0, 1, 1, ~0u);
  xcb_generic_error_t* error = nullptr;
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(connection.get(), cookie, &error), &std::free);
  std::free(error);
  return image != nullptr;
}

bool rawKeyEventsOffered() {
  std::unique_ptr<Display, CloseDisplay> display(XOpenDisplay(nullptr));
  if (!display) return false;
  int opcode = 0;
  int firstEvent = 0;
  int firstError = 0;
  if (!XQueryExtension(display.get(), "XInputExtension", &opcode, &firstEvent, &firstError)) return false;
  // Going in, the version wanted; coming out, the one the server supports, hence the check on
  // major afterwards.
  int major = 2;
  int minor = 0;
  return XIQueryVersion(display.get(), &major, &minor) == Success && major >= 2;
}

}  // namespace kovane::native::x11
