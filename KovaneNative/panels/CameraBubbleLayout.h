#pragma once

// Where the camera bubble appears and what shape it has, in points.

#include <optional>

#include "bridge/SharedModels.h"
#include "panels/Geometry.h"

namespace kovane::native::panels {

struct BubbleShape {
  Size size;
  double cornerRadius = 0;
  friend bool operator==(const BubbleShape&, const BubbleShape&) = default;
};

// circle 180x180 radius 90, rounded rectangle 240x180 radius 18, square 180x180 radius 10.
BubbleShape bubbleShape(CameraOverlayShape shape);

// 24 points in from the bottom-right corner of the work area; a 1440x900 area at the origin when
// there is no display.
Point bubbleOrigin(Size size, const std::optional<Rect>& workArea);

}  // namespace kovane::native::panels
