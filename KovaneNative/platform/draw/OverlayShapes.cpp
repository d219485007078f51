/*
 * Draws a camera shape in white with Cairo, either as 8-bit coverage or as a translucent border
 * sprite. Both functions go through `fillShape`, so the mask and the border have the same kind of
 * outline and circle edge.
 */
#include "platform/draw/OverlayShapes.h"

#include <algorithm>
#include <cmath>

#include "platform/draw/Cairo.h"

namespace kovane::native::draw {
namespace {

// Adds four corner arcs clockwise from the top right; Cairo joins them with straight sides and the
// close adds the top one. The radius is limited to half the shorter side, and 0 gives a plain
// rectangle.
void shapePath(cairo_t* cr, double w, double h, double radius) {
  radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
  cairo_new_sub_path(cr);
  cairo_arc(cr, w - radius, radius, radius, -M_PI / 2, 0);
  cairo_arc(cr, w - radius, h - radius, radius, 0, M_PI / 2);
  cairo_arc(cr, radius, h - radius, radius, M_PI / 2, M_PI);
  cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Fills the shape over the whole surface with white at `alpha`.
void fillShape(cairo_t* cr, CameraOverlayShape shape, double w, double h, double cornerRadius, double alpha) {
  if (shape == CameraOverlayShape::circle) {
    // White inside r0, fading to clear at r1 = half the shorter side.
    const double r1 = 0.5 * std::min(w, h);
    // A 200x200 shape is solid out to 98.75 and clear at 100. The limit at 0 keeps the inner
    // radius valid for shapes under 2.5 pixels.
    const double r0 = std::max(r1 - 1.25, 0.0);
    PatternPtr gradient(cairo_pattern_create_radial(w / 2, h / 2, r0, w / 2, h / 2, r1));
    cairo_pattern_add_color_stop_rgba(gradient.get(), 0, 1, 1, 1, alpha);
    cairo_pattern_add_color_stop_rgba(gradient.get(), 1, 1, 1, 1, 0);
    cairo_pattern_set_extend(gradient.get(), CAIRO_EXTEND_PAD);
    cairo_set_source(cr, gradient.get());
    cairo_arc(cr, w / 2, h / 2, r1, 0, 2 * M_PI);
    cairo_fill(cr);
    return;
  }
  shapePath(cr, w, h, shape == CameraOverlayShape::roundedRectangle ? cornerRadius : 0);
  cairo_set_source_rgba(cr, 1, 1, 1, alpha);
  cairo_fill(cr);
}

}  // namespace

render::Coverage overlayMask(CameraOverlayShape shape, int width, int height, double cornerRadius) {
  render::Coverage out{width, height,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0))};
  // An empty or negative box returns here with no coverage bytes, before Cairo is asked for a
  // surface.
  if (width <= 0 || height <= 0) return out;
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
  CairoPtr cr(cairo_create(surface.get()));
  fillShape(cr.get(), shape, width, height, cornerRadius, 1);
  cairo_surface_flush(surface.get());
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Drops the padding Cairo may add to each row.
  for (int y = 0; y < height; ++y) std::copy_n(data + y * stride, width, out.alpha.data() + std::size_t(y) * width);
  return out;
}

render::Sprite overlayBorder(CameraOverlayShape shape, int width, int height, int borderWidth) {
  const int w = width + 2 * borderWidth;
  const int h = height + 2 * borderWidth;
  SpriteCanvas canvas(w, h);
  if (!canvas.ok()) return {};
  // The border rectangle's own corner radius follows the same rule as the overlay's.
  const double radius = shape == CameraOverlayShape::roundedRectangle ? std::round(0.16 * std::min(w, h)) : 0;
  // The radius comes from the grown size: a 200x200 box with a border of 4 is 208 wide, and 0.16
  // of that rounds to 33.
  fillShape(canvas.cr(), shape, w, h, radius, 0.92);
  // The negative offset lines the sprite up with the camera box's top-left corner.
  return *canvas.finish(-borderWidth, -borderWidth);
}

}  // namespace kovane::native::draw
