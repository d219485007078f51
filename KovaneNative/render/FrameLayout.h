#pragma once

// The geometry of a frame look (canvas, where the picture lies, bezel), of a crop, and of fitting
// a picture into a canvas; and the colour strings of the edit. Pure functions.

#include <optional>

#include "bridge/EditModels.h"
#include "bridge/SharedModels.h"

namespace kovane::native::render {

// Whole pixels held in doubles. `videoRect` is measured from the canvas's top-left corner.
struct FrameLayout {
  double canvasWidth = 0;
  double canvasHeight = 0;
  Rect videoRect;
  double bezelWidth = 0;
  friend bool operator==(const FrameLayout&, const FrameLayout&) = default;
};

FrameLayout frameLayout(double sourceWidth, double sourceHeight, const ExportFrame& frame);

struct RgbColor {
  double r = 0, g = 0, b = 0;
  friend bool operator==(const RgbColor&, const RgbColor&) = default;
};
// "#" and six hexadecimal digits; anything else is none.
std::optional<RgbColor> parseHexColor(std::string_view text);

// A crop of a W x H frame in pixels, top-left origin: even sides of at least 2, inside the frame.
Rect cropPixelRect(const ExportCrop& crop, double width, double height);

// The corner radius of the picture of a frame look, in pixels.
double frameCornerRadius(const ExportFrame& frame, const Rect& videoRect);

// The longest side to decode a picture at for a target canvas.
int thumbnailMaxPixelSize(FrameImageFit fit, double imageWidth, double imageHeight, double targetWidth,
                          double targetHeight);
// Where a picture goes on a canvas: scaled to cover (fill) or to show whole (fit), centred.
Rect fittedRect(FrameImageFit fit, double imageWidth, double imageHeight, double targetWidth, double targetHeight);

}  // namespace kovane::native::render
