#include "platform/panels/Frozen.h"

namespace kovane::native::panels::gtk {

Still stillOf(const FrozenScreen&) {
  return nullptr;
}

BgraView viewOfCaptured(const CapturedImage&) {
  return {};
}

void confirmFrozenArea(std::uint32_t, const Rect&, const FrozenScreen&) {}

void clearFrozenArea() {}

}  // namespace kovane::native::panels::gtk
