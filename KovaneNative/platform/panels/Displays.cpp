#include "platform/panels/Displays.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/panels/GtkSupport.h"

namespace kovane::native::panels::gtk {
namespace {

struct Disconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A CARDINAL list property of the root window.
std::vector<std::uint32_t> cardinals(xcb_connection_t* c, xcb_window_t root, const char* name) {
  const xcb_atom_t property = atom(c, name);
  if (property == XCB_ATOM_NONE) return {};
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, XCB_ATOM_CARDINAL, 0, 4096), nullptr),
      &std::free);
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  return std::vector<std::uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

std::vector<Rect> rects(const std::vector<std::uint32_t>& values) {
  std::vector<Rect> out;
  for (std::size_t i = 0; i + 3 < values.size(); i += 4) {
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
  const Rect common = intersection(desktop, monitor);
  if (common.width > 0 && common.height > 0) return common;
  return monitor;
}

Rect toPoints(const Rect& r, double s) {
  return Rect{r.x / s, r.y / s, r.width / s, r.height / s};
}

}  // namespace

double scale() {
  if (!ensureStarted()) return 1;
  GdkWindow* root = gdk_get_default_root_window();
  const int factor = root != nullptr ? gdk_window_get_scale_factor(root) : 1;
  return factor >= 1 ? factor : 1;
}

std::vector<Screen> screens() {
  int screenNumber = 0;
  Connection c(xcb_connect(nullptr, &screenNumber));
  if (!c || xcb_connection_has_error(c.get()) != 0) return {};
  auto roots = xcb_setup_roots_iterator(xcb_get_setup(c.get()));
  for (int i = 0; i < screenNumber && roots.rem > 0; ++i) xcb_screen_next(&roots);
  if (roots.rem == 0) return {};
  const xcb_window_t root = roots.data->root;
  const double s = scale();

  std::vector<Rect> monitors;
  std::vector<std::uint32_t> ids;
  std::optional<std::size_t> primary;
  Reply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(c.get(), xcb_randr_get_monitors(c.get(), root, 1), nullptr), &std::free);
  if (reply) {
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
      const auto* m = it.data;
      if (m->width == 0 || m->height == 0) continue;
      if (m->primary != 0 && !primary) primary = monitors.size();
      monitors.push_back(Rect{static_cast<double>(m->x), static_cast<double>(m->y), static_cast<double>(m->width),
                              static_cast<double>(m->height)});
      ids.push_back(m->name);
    }
  }
  if (monitors.empty()) {
    // No RandR: the screen is one display.
    monitors.push_back(Rect{0, 0, static_cast<double>(roots.data->width_in_pixels),
                            static_cast<double>(roots.data->height_in_pixels)});
    ids.push_back(1);
  }

  const auto desktopIndex = cardinals(c.get(), root, "_NET_CURRENT_DESKTOP");
  const std::size_t current = desktopIndex.empty() ? 0 : desktopIndex.front();
  const auto desktopAreas = rects(cardinals(c.get(), root, "_NET_WORKAREA"));
  const Rect desktop = current < desktopAreas.size() ? desktopAreas[current] : Rect{};
  const auto perMonitor = rects(cardinals(c.get(), root, ("_GTK_WORKAREAS_D" + std::to_string(current)).c_str()));

  std::vector<Screen> out;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    Screen screen{ids[i], toPoints(monitors[i], s), toPoints(workArea(monitors[i], perMonitor, desktop), s), s};
    if (primary && i == *primary) {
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
