/*
 * Holds the last seen monitor list and calls back when a fresh one differs. Two main-loop sources,
 * the X connection's descriptor and a timer, lead to the same check, which compares, stores the
 * new list, then notifies. Without a connection that has RandR 1.5 only the timer runs.
 */
#include "platform/panels/DisplayWatch.h"

#include <glib-unix.h>
#include <xcb/randr.h>

#include <tuple>

#include "platform/x11/Connection.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::panels::gtk {
namespace {

constexpr guint kLookMs = 1000;

// Compares by position, so the same monitors in another order count as a change.
bool sameDisplays(const std::vector<x11::Monitor>& a, const std::vector<x11::Monitor>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tie(a[i].id, a[i].bounds, a[i].primary) != std::tie(b[i].id, b[i].bounds, b[i].primary)) return false;
  }
  return true;
}

}  // namespace

DisplayWatch::DisplayWatch(std::function<void()> changed) : changed_(std::move(changed)) {
  if (auto opened = x11::Connection::open(); opened && (*opened)->hasRandr15()) {
    connection_ = std::move(*opened);
    auto* c = connection_->raw();
    xcb_randr_select_input(
        c, connection_->root(),
        XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    xcb_flush(c);
    events_ = g_unix_fd_add(xcb_get_file_descriptor(c), G_IO_IN, &DisplayWatch::onEvents, this);
  }
  // Read after the event selection, so a change in between still arrives as an event.
  known_ = monitors();
  tick_ = g_timeout_add(kLookMs, &DisplayWatch::onTick, this);
}

DisplayWatch::~DisplayWatch() {
  if (events_ != 0) g_source_remove(events_);
  if (tick_ != 0) g_source_remove(tick_);
}

std::vector<x11::Monitor> DisplayWatch::monitors() const {
  auto list = connection_ ? x11::listMonitors(*connection_) : x11::listMonitors();
  return list ? std::move(*list) : std::vector<x11::Monitor>{};
}

// The callback may end the watch: nothing of it is touched after the call.
void DisplayWatch::check() {
  auto now = monitors();
  if (sameDisplays(now, known_)) return;
  known_ = std::move(now);
  // A local copy keeps the function object alive if the callback destroys this watch.
  auto changed = changed_;
  changed();
}

gboolean DisplayWatch::onEvents(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<DisplayWatch*>(data);
  bool any = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(self->connection_->raw())) {
    x11::XcbReply<xcb_generic_event_t> owned(event);
    any = true;
  }
  if (self->connection_->broken()) {
    // G_SOURCE_REMOVE destroys the source, so the id is cleared here; otherwise the destructor
    // would remove it a second time.
    self->events_ = 0;
    return G_SOURCE_REMOVE;
  }
  if (any) self->check();
  return G_SOURCE_CONTINUE;
}

gboolean DisplayWatch::onTick(gpointer data) {
  static_cast<DisplayWatch*>(data)->check();
  return G_SOURCE_CONTINUE;
}

}  // namespace kovane::native::panels::gtk
