/*
 * Gives each camera overlay shape a fixed size and corner radius, and sets a bubble of a given
 * size near the bottom-right corner of a work area.
 */
#include "panels/CameraBubbleLayout.h"

namespace kovane::native::panels {

BubbleShape bubbleShape(CameraOverlayShape shape) {
  switch (shape) {
    case CameraOverlayShape::circle: return {{180, 180}, 90};
    case CameraOverlayShape::roundedRectangle: return {{240, 180}, 18};
    case CameraOverlayShape::square: break;
  }
  return {{180, 180}, 10};
}

Point bubbleOrigin(Size size, const std::optional<Rect>& workArea) {
  constexpr double kInset = 24;
  const Rect area = workArea.value_or(Rect{0, 0, 1440, 900});
  // The origin is the bubble's top-left corner: a 180x180 bubble in the fallback area lands at
  // (1236, 696).
  return {maxX(area) - size.width - kInset, maxY(area) - size.height - kInset};
}

}  // namespace kovane::native::panels
