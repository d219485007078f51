/*
 * Picks the dock windows that lie along the top edge of a display and returns their top-level ids
 * as a set, so a bar reached through two entries counts once. Limits given in points become pixels
 * through the scale before they are compared.
 */
#include "platform/x11/MenuBar.h"

#include <cmath>
#include <cstdlib>

namespace kovane::native::x11 {
namespace {

constexpr double kMaximumHeightPoints = 60;
// How far a menu bar may stand off the display's edges, in points.
constexpr double kSlackPoints = 1;

bool alongTopEdge(const PixelRect& w, const PixelRect& display, double slack) {
  return w.x >= display.x - slack && w.x + w.width <= display.x + display.width + slack &&
         std::abs(w.y - display.y) <= slack;
}

}  // namespace

std::set<std::uint32_t> menuBarWindows(const std::vector<ScreenWindow>& windows, const std::vector<PixelRect>& displays,
                                       double scale, std::int32_t ownPid) {
  std::set<std::uint32_t> out;
  const double slack = kSlackPoints * scale;
  for (const auto& w : windows) {
    if (w.kind != WindowKind::dock || !w.viewable || (w.pid != 0 && w.pid == ownPid)) continue;
    const PixelRect& frame = w.topLevelBounds;
    // At scale 2 the limit is 120 pixels: a 64-pixel bar passes, a side panel 1000 pixels tall
    // does not.
    if (frame.empty() || frame.height > kMaximumHeightPoints * scale) continue;
    for (const auto& display : displays) {
      if (alongTopEdge(frame, display, slack)) {
        out.insert(w.topLevel);
        break;
      }
    }
  }
  return out;
}

}  // namespace kovane::native::x11
