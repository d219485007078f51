/*
 * Builds the panels' screen list from X data and finds the pointer through GDK. Monitors and work
 * areas are read from the root window in pixels, matched to each other in pixels, and only then
 * divided by GDK's scale into points. A missing connection or monitor list gives an empty result.
 */
#include "platform/panels/Displays.h"

#include <string>

#include "platform/panels/GtkSupport.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Monitors.h"
#include "platform/x11/Properties.h"

namespace kovane::native::panels::gtk {
namespace {

Rect toRect(const x11::PixelRect& r) {
  return Rect{static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
              static_cast<double>(r.height)};
}

// Takes the values in fours as x, y, width, height. An incomplete last group is dropped: 9 values
// give 2 rectangles.
std::vector<Rect> rects(const std::vector<std::uint32_t>& values) {
  std::vector<Rect> out;
  for (std::size_t i = 0; i + 3 < values.size(); i += 4) {
    // Origins may be negative, so the unsigned value is read back as signed first: 4294967286
    // becomes -10.
    out.push_back(Rect{static_cast<double>(static_cast<std::int32_t>(values[i])),
                       static_cast<double>(static_cast<std::int32_t>(values[i + 1])),
                       static_cast<double>(values[i + 2]), static_cast<double>(values[i + 3])});
  }
  return out;
}

// The work area of a monitor (pixels): the window manager's per-monitor area inside it, else the
// desktop's one area (none: empty) cut to it, else the monitor itself.
Rect workArea(const Rect& monitor, const std::vector<Rect>& perMonitor, const Rect& desktop) {
  for (const auto& area : perMonitor) {
    if (area.width > 0 && area.height > 0 && area.x >= monitor.x && area.y >= monitor.y &&
        maxX(area) <= maxX(monitor) && maxY(area) <= maxY(monitor)) {
      return area;
    }
  }
  // A desktop area at 0,27 of 3840x1053 cut to a monitor at 1920,0 of 1920x1080 gives 1920,27 of
  // 1920x1053.
  const Rect common = intersection(desktop, monitor);
  if (common.width > 0 && common.height > 0) return common;
  return monitor;
}

Rect toPoints(const Rect& r, double s) {
  return Rect{r.x / s, r.y / s, r.width / s, r.height / s};
}

}  // namespace

// The result is at least 1, so dividing by it in toPoints is always defined.
double scale() {
  if (!ensureStarted()) return 1;
  GdkWindow* root = gdk_get_default_root_window();
  const int factor = root != nullptr ? gdk_window_get_scale_factor(root) : 1;
  return factor >= 1 ? factor : 1;
}

std::vector<Screen> screens() {
  auto connection = x11::Connection::shared();
  if (!connection) return {};
  x11::Connection& c = **connection;
  auto monitors = x11::listMonitors(c);
  if (!monitors) return {};

  const auto cardinals = [&](const std::string& name) {
    return x11::property(c, c.root(), c.atom(name), 4096).cardinals();
  };
  const auto desktopIndex = cardinals("_NET_CURRENT_DESKTOP");
  // With no desktop index, desktop 0 is used both to pick the common area and to name the
  // per-monitor property.
  const std::size_t current = desktopIndex.empty() ? 0 : desktopIndex.front();
  const auto desktopAreas = rects(cardinals("_NET_WORKAREA"));
  const Rect desktop = current < desktopAreas.size() ? desktopAreas[current] : Rect{};
  const auto perMonitor = rects(cardinals("_GTK_WORKAREAS_D" + std::to_string(current)));

  const double s = scale();
  std::vector<Screen> out;
  for (const auto& m : *monitors) {
    const Rect frame = toRect(m.bounds);
    Screen screen{m.id, toPoints(frame, s), toPoints(workArea(frame, perMonitor, desktop), s), s};
    if (m.primary) {
      // Inserting at the front puts the primary first while the others keep their order.
      out.insert(out.begin(), screen);
    } else {
      out.push_back(screen);
    }
  }
  return out;
}

Point pointer() {
  if (!ensureStarted()) return {};
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* device = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (device == nullptr) return {};
  gdouble x = 0;
  gdouble y = 0;
  gdk_device_get_position_double(device, nullptr, &x, &y);
  return Point{x, y};
}

}  // namespace kovane::native::panels::gtk
