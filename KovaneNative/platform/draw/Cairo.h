#pragma once

// Owners for the Cairo and Pango handles of the drawing adapters, a bitmap to draw one sprite
// into, and the text set-up they share. Included only by platform/draw/*.cpp.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>
#include <string>
#include <string_view>

#include "render/Images.h"

namespace kovane::native::draw {

struct CairoDeleter {
  void operator()(cairo_t* p) const { cairo_destroy(p); }
  void operator()(cairo_surface_t* p) const { cairo_surface_destroy(p); }
  void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
  void operator()(PangoFontDescription* p) const { pango_font_description_free(p); }
  void operator()(PangoLayout* p) const { g_object_unref(p); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDeleter>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, CairoDeleter>;
using FontPtr = std::unique_ptr<PangoFontDescription, CairoDeleter>;
using LayoutPtr = std::unique_ptr<PangoLayout, CairoDeleter>;

// An ARGB bitmap of one sprite; drawing uses the bitmap's own top-left pixel coordinates.
class SpriteCanvas {
 public:
  SpriteCanvas(int width, int height);
  bool ok() const { return cr_ != nullptr; }
  cairo_t* cr() const { return cr_.get(); }
  // The drawn pixels as a sprite placed at (x, y).
  render::SpriteRef finish(int x = 0, int y = 0);

 private:
  int width_;
  int height_;
  SurfacePtr surface_;
  CairoPtr cr_;
};

// A font description of `family` at `pixels` pixels (absolute size), semibold.
FontPtr semiboldFont(std::string_view family, double pixels);

// A layout for measuring and drawing plain text (never markup), with metrics independent of
// hinting so sizes follow the font size smoothly.
LayoutPtr textLayout(const PangoFontDescription& font, std::string_view text);

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius);

}  // namespace kovane::native::draw
