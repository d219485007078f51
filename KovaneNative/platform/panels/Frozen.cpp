/*
 * Turns frozen screens and captured images into the forms the overlays use, and passes confirmed
 * areas to the shared store.
 */
#include "platform/panels/Frozen.h"

#include <memory>

#include "capture/HostClock.h"
#include "capture/Screenshots.h"

namespace kovane::native::panels::gtk {

Still stillOf(const FrozenScreen& screen) {
  if (screen.image.pixels.empty()) return nullptr;
  // Copies the pixels, so the still outlives the screen.
  return std::make_shared<const image::BgraImage>(screen.image);
}

BgraView viewOfCaptured(const CapturedImage& image) {
  if (image.pixels.empty()) return {};
  // Borrows the pixels: rows are width * 4 bytes, without padding.
  return BgraView{image.pixels.data(), image.width, image.height, static_cast<std::size_t>(image.width) * 4};
}

void confirmFrozenArea(std::uint32_t displayId, const Rect& rect, const FrozenScreen& screen) {
  FrozenScreenStore::shared().confirm(displayId, rect, screen, capture::seconds(capture::hostNow()));
}

void clearFrozenArea() {
  FrozenScreenStore::shared().clear();
}

}  // namespace kovane::native::panels::gtk
