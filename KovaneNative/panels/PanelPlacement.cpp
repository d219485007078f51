/*
 * Computes panel sizes and positions by plain arithmetic on the values passed in, with no state
 * between calls. A panel's size has to be known first, as the origin functions use it to centre
 * the panel or to measure from the right or bottom. The cover's picture takes two steps: the
 * option text picks a gravity, which then gives a rectangle in the window's own coordinates.
 */
#include "panels/PanelPlacement.h"

#include <algorithm>

namespace kovane::native::panels {

Rect countdownFrame(const Rect& visible) {
  return Rect{midX(visible) - 115, minY(visible) + 48, 230, 156};
}

// At scale 1 a 1040 x 260 image has fit 0.5 and becomes 520 x 130. The minimums apply to each side
// separately, so a very thin image gets a window of another shape.
Size pinSize(Size image, double scale) {
  const double longer = std::max(image.width, image.height);
  const double fit = longer > 0 && 520 / longer < 1 ? 520 / longer : 1;
  const double s = scale > 0 ? scale : 1;  // NaN compares false: 1
  return Size{std::max(image.width * s * fit, 80.0), std::max(image.height * s * fit, 60.0)};
}

Point pinOrigin(Size pin, std::int64_t cascadeStep, const Rect& visible) {
  const double d = 28.0 * static_cast<double>(cascadeStep % 6);
  return Point{std::min(minX(visible) + 24 + d, maxX(visible) - pin.width - 24),
               std::min(minY(visible) + 24 + d, maxY(visible) - pin.height - 24)};
}

double previewImageHeight(Size image) {
  if (!(image.height > 0)) return 117;
  const double ratio = image.width / image.height;
  // Also catches a width of 0, which would make the division below one by zero.
  if (ratio <= 0.2) return 180;
  const double a = kPreviewWidth / ratio;
  return a > 180 ? 180 : std::max(a, 60.0);
}

Point previewOrigin(Size panel, const Rect& visible) {
  return Point{maxX(visible) - panel.width - 20, maxY(visible) - panel.height - 20};
}

Point scrollControlsOrigin(Size panel, const Rect& visible) {
  return Point{midX(visible) - panel.width / 2, minY(visible) + 24};
}

Point drawingToolbarOrigin(Size panel, const Rect& area, const std::optional<Rect>& clearOf) {
  Point origin{midX(area) - 0.5 * panel.width, minY(area) + 48};
  const Rect placed{origin.x, origin.y, panel.width, panel.height};
  if (clearOf) {
    // An intersection without overlap has no size, so merely touching leaves the origin alone.
    const Rect common = intersection(placed, *clearOf);
    if (common.width > 0 && common.height > 0) origin.y = maxY(*clearOf) + 8;
  }
  return origin;
}

Point selectionControlsOrigin(Size panel, const Rect& display) {
  return Point{midX(display) - panel.width * 0.5, maxY(display) - 72 - panel.height};
}

std::optional<PictureGravity> pictureGravity(std::string_view option) {
  if (option == "none") return std::nullopt;
  if (option == "scaled") return PictureGravity::aspectFit;
  if (option == "stretched") return PictureGravity::stretch;
  if (option == "centered" || option == "wallpaper") return PictureGravity::centre;
  return PictureGravity::aspectFill;  // "zoom", "spanned" and anything newer
}

Rect placePicture(PictureGravity gravity, Size picture, Size window) {
  if (picture.width <= 0 || picture.height <= 0) return Rect{};
  double width = picture.width;
  double height = picture.height;
  switch (gravity) {
    case PictureGravity::stretch: return Rect{0, 0, window.width, window.height};
    case PictureGravity::centre: break;
    case PictureGravity::aspectFit:
    case PictureGravity::aspectFill: {
      const double sx = window.width / picture.width;
      const double sy = window.height / picture.height;
      // For a 1000 x 1000 picture in a 1920 x 1080 window, fit scales by 1.08 and leaves 420 free
      // on either side; fill scales by 1.92 and starts at y -420, overhanging above and below.
      const double s = gravity == PictureGravity::aspectFit ? std::min(sx, sy) : std::max(sx, sy);
      width = picture.width * s;
      height = picture.height * s;
      break;
    }
  }
  return Rect{(window.width - width) / 2, (window.height - height) / 2, width, height};
}

}  // namespace kovane::native::panels
