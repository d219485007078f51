/*
 * Computes the camera's rectangle, border and corner radius from the frame's shorter side, and the
 * centred crop that gives a picture a wanted aspect.
 */
#include "capture/OverlayGeometry.h"

#include <algorithm>
#include <cmath>

namespace kovane::native {
namespace {

int whole(double v) {
  return static_cast<int>(std::round(v));  // std::round rounds halves away from zero
}

double fraction(CameraOverlaySize size) {
  switch (size) {
    case CameraOverlaySize::small: return 0.20;
    case CameraOverlaySize::medium: return 0.28;
    case CameraOverlaySize::large: break;
  }
  // Reached by large and by a value outside the cases above.
  return 0.36;
}

}  // namespace

OverlayGeometry overlayGeometry(int width, int height, CameraOverlayPosition position, CameraOverlayShape shape,
                                CameraOverlaySize size) {
  // For a medium rounded rectangle at the bottom right of 1920 x 1080: m = 1080, h = 302, w = 403,
  // margin = 38, so x = 1479 and y = 38, or y = 740 from the top.
  const int m = std::min(width, height);
  const int h = whole(fraction(size) * m);
  const int w = shape == CameraOverlayShape::roundedRectangle ? whole(4.0 * h / 3) : h;
  const int margin = whole(0.035 * m);
  const bool left = position == CameraOverlayPosition::topLeft || position == CameraOverlayPosition::bottomLeft;
  const bool top = position == CameraOverlayPosition::topLeft || position == CameraOverlayPosition::topRight;
  const int x = left ? margin : width - margin - w;
  const int y = top ? height - margin - h : margin;
  OverlayGeometry g;
  g.rect = {double(x), double(y), double(w), double(h)};
  g.topLeft = {double(x), double(height - y - h), double(w), double(h)};
  g.margin = margin;
  g.borderWidth = std::max(whole(0.018 * w), 2);
  g.cornerRadius = shape == CameraOverlayShape::roundedRectangle ? whole(0.16 * std::min(w, h)) : 0;
  return g;
}

Rect aspectFillCrop(double u, double v, double aspect) {
  if (u <= 0 || v <= 0 || aspect <= 0) return {0, 0, u, v};
  // Narrower than the picture cuts the sides: 1920 x 1080 at aspect 1 keeps 1080 x 1080 from x =
  // 420. Otherwise top and bottom are cut.
  if (aspect < u / v) return {(u - aspect * v) / 2, 0, aspect * v, v};
  return {0, (v - u / aspect) / 2, u, u / aspect};
}

}  // namespace kovane::native
