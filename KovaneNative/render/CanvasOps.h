#pragma once

// Whole-frame steps of the frame pipeline on 4:2:0 planes: copying a canvas around the picture's
// place, rounding the picture's corners, laying a masked picture over a frame, mirroring, black.

#include "bridge/SharedModels.h"
#include "render/Images.h"

namespace kovane::native::render {

struct IntRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const IntRect&, const IntRect&) = default;
};

// Copies the canvas into the frame (same size) everywhere outside `hole`.
void copyOutside(const YuvImage& canvas, const YuvImage& frame, const IntRect& hole);
// Lays the canvas back over the corners of `picture` outside a rounded rectangle whose corner is
// `corner` (the top-left one; the others mirror it).
void roundCorners(const YuvImage& frame, const YuvImage& canvas, const IntRect& picture, const Coverage& corner);
// Composites `source` at (x, y) over the frame through its coverage (same size as the source),
// times an opacity.
void blendMasked(const YuvImage& frame, const YuvImage& source, int x, int y, const Coverage& coverage, double opacity);
void mirrorHorizontally(const YuvImage& image);
void fillBlack(const YuvImage& image);

}  // namespace kovane::native::render
