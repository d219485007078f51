#pragma once

// Where the burnt-in camera sits on a recording's frame: its rectangle (in the frame's pixels with
// the origin at the bottom-left, y up, as the overlay's rules give it, and turned top-left for
// drawing), its border and its corner radius.

#include "bridge/SharedModels.h"

namespace kovane::native {

struct OverlayGeometry {
  Rect rect;     // origin bottom-left, y up
  Rect topLeft;  // the same rectangle with the origin top-left, y down
  int margin = 0;
  int borderWidth = 0;
  int cornerRadius = 0;  // rounded rectangles only; 0 for the other shapes
};

// Rounding is to the nearest integer with halves away from zero.
OverlayGeometry overlayGeometry(int width, int height, CameraOverlayPosition position, CameraOverlayShape shape,
                                CameraOverlaySize size);

// The centred part of a u x v picture with the aspect a = width / height (the whole picture when a
// side or the aspect is not positive); picture pixels, origin top-left.
Rect aspectFillCrop(double u, double v, double aspect);

}  // namespace kovane::native
