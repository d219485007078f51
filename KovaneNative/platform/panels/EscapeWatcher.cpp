/*
 * Listens on its own X connection for raw key presses and calls the handler when one is Escape.
 * The constructor selects the events on the root window and has the main loop call readable when
 * the socket has input. If the display or XInput 2 is missing, source stays 0 and watching returns
 * false.
 */
#include "platform/panels/EscapeWatcher.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <glib-unix.h>

namespace kovane::native::panels::gtk {

// GLib keeps a bare pointer to this, so it stays at one heap address and removes its source before
// closing the connection.
struct EscapeWatcher::State {
  std::function<void()> onEscape;
  Display* display = nullptr;
  int opcode = 0;
  KeyCode escape = 0;
  guint source = 0;

  ~State() {
    if (source != 0) g_source_remove(source);
    if (display != nullptr) XCloseDisplay(display);
  }

  static gboolean readable(gint, GIOCondition condition, gpointer data) {
    auto* self = static_cast<State*>(data);
    if ((condition & (G_IO_HUP | G_IO_ERR)) != 0) {
      // The return value drops the source; zeroing the id stops the destructor removing it again.
      self->source = 0;
      return G_SOURCE_REMOVE;
    }
    bool pressed = false;
    // Xlib may move several events into its own queue in one read, after which the socket no
    // longer signals, so the queue is emptied here. Several Escapes in one batch call the handler
    // once.
    while (XPending(self->display) > 0) {
      XEvent event;
      XNextEvent(self->display, &event);
      XGenericEventCookie* cookie = &event.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != self->opcode) continue;
      if (XGetEventData(self->display, cookie) == 0) continue;
      if (cookie->evtype == XI_RawKeyPress) {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        pressed = pressed || raw->detail == self->escape;
      }
      XFreeEventData(self->display, cookie);
    }
    // The handler may end this watcher; nothing of it is touched afterwards.
    if (pressed) self->onEscape();
    return G_SOURCE_CONTINUE;
  }
};

EscapeWatcher::EscapeWatcher(std::function<void()> onEscape) : state_(std::make_unique<State>()) {
  state_->onEscape = std::move(onEscape);
  state_->display = XOpenDisplay(nullptr);
  Display* display = state_->display;
  if (display == nullptr) return;
  int event = 0;
  int error = 0;
  int major = 2;
  int minor = 0;
  if (!XQueryExtension(display, "XInputExtension", &state_->opcode, &event, &error) ||
      XIQueryVersion(display, &major, &minor) != Success) {
    XCloseDisplay(display);
    state_->display = nullptr;
    return;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawKeyPress);
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
  state_->escape = XKeysymToKeycode(display, XK_Escape);
  // Sends buffered requests now, as the main loop only waits for input.
  XFlush(display);
  state_->source = g_unix_fd_add(ConnectionNumber(display), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 &State::readable, state_.get());
}

EscapeWatcher::~EscapeWatcher() = default;

bool EscapeWatcher::watching() const {
  return state_->source != 0;
}

}  // namespace kovane::native::panels::gtk
