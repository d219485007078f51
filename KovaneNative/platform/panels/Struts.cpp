/*
 * Asks the X server which strips of the screen the window manager's client windows reserve,
 * leaving out the caller's own window, and returns them with the screen's size in pixels. Requests
 * for the whole list go out before a reply is read, and the replies are then matched to windows by
 * order. A missing X connection gives nullopt, while a desktop where nothing is reserved gives an
 * empty list.
 */
#include "platform/panels/Struts.h"

#include "platform/x11/Connection.h"
#include "platform/x11/Properties.h"

namespace kovane::native::panels::gtk {

std::optional<DesktopStrips> stripsOfOtherWindows(std::uint32_t own) {
  auto connection = x11::Connection::shared();
  if (!connection) return std::nullopt;
  x11::Connection& c = **connection;
  DesktopStrips out;
  out.root = Size{static_cast<double>(c.screen()->width_in_pixels), static_cast<double>(c.screen()->height_in_pixels)};
  const xcb_atom_t partialAtom = c.atom("_NET_WM_STRUT_PARTIAL");
  const xcb_atom_t plainAtom = c.atom("_NET_WM_STRUT");
  std::vector<std::uint32_t> windows = x11::property(c, c.root(), c.atom("_NET_CLIENT_LIST")).cardinals();
  std::erase(windows, own);
  // Every request first, then every reply: one round trip for the whole list.
  struct Pending {
    x11::PropertyRequest partial;
    x11::PropertyRequest plain;
  };
  std::vector<Pending> pending;
  pending.reserve(windows.size());
  for (const auto window : windows) {
    pending.push_back(
        {x11::requestProperty(c, window, partialAtom, 12), x11::requestProperty(c, window, plainAtom, 4)});
  }
  for (const auto& request : pending) {
    const auto partial = x11::readProperty(c, request.partial).cardinals();
    const auto plain = x11::readProperty(c, request.plain).cardinals();
    // The size check guards the copy: a window without the property, or with a short one, would
    // make copy_n read past the end. Such a window falls back to its four plain numbers, or adds
    // no strip.
    if (partial.size() >= 12) {
      ReservedStrip strip;
      std::copy_n(partial.begin(), 12, strip.partial.begin());
      out.strips.push_back(strip);
    } else if (plain.size() >= 4) {
      out.strips.push_back(ReservedStrip::fromPlain({plain[0], plain[1], plain[2], plain[3]}));
    }
  }
  return out;
}

}  // namespace kovane::native::panels::gtk
