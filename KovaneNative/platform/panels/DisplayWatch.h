#pragma once

// Tells a panel when the displays change: a display added, removed, moved or resized. RandR's
// screen, CRTC and output events arrive on a connection of the watch's own; monitors set by hand
// (RandR 1.5 SetMonitor, as `xrandr --setmonitor` does) come with no event at all, so the monitor
// list is also looked at once a second. Main thread only; the callback runs on it and may end the
// watch.

#include <glib.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/x11/Monitors.h"

namespace kovane::native::x11 {
class Connection;
}

namespace kovane::native::panels::gtk {

class DisplayWatch {
 public:
  explicit DisplayWatch(std::function<void()> changed);
  ~DisplayWatch();
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

 private:
  static gboolean onEvents(gint fd, GIOCondition condition, gpointer self);
  static gboolean onTick(gpointer self);
  std::vector<x11::Monitor> monitors() const;
  void check();

  std::function<void()> changed_;
  std::unique_ptr<x11::Connection> connection_;
  std::vector<x11::Monitor> known_;
  guint events_ = 0;
  guint tick_ = 0;
};

}  // namespace kovane::native::panels::gtk
