/*
 * Wraps the Cairo and Pango steps for drawing one sprite: a SpriteCanvas gives out a context, the
 * caller draws through it, and finish copies the pixels into a sprite that no longer depends on
 * the canvas. The font and layout helpers return owning handles, and roundedRectangle only builds
 * a path that the caller then fills or strokes.
 */
#include "platform/draw/Cairo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kovane::native::draw {

SpriteCanvas::SpriteCanvas(int width, int height) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) return;
  surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  // Cairo reports failure through a status on a non-null object, so a failed handle is reset here;
  // ok() and finish only look for a null cr_.
  if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS) {
    surface_.reset();
    return;
  }
  cr_.reset(cairo_create(surface_.get()));
  if (cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS) cr_.reset();
}

render::SpriteRef SpriteCanvas::finish(int x, int y) {
  if (!cr_) return nullptr;
  // Pending drawing has to reach the bitmap before its bytes are read directly.
  cairo_surface_flush(surface_.get());
  auto sprite = std::make_shared<render::Sprite>();
  sprite->width = width_;
  sprite->height = height_;
  sprite->x = x;
  sprite->y = y;
  sprite->pixels.resize(static_cast<std::size_t>(width_) * height_);
  const unsigned char* data = cairo_image_surface_get_data(surface_.get());
  const int stride = cairo_image_surface_get_stride(surface_.get());
  // Cairo chooses the stride, so rows are copied one by one into a buffer that has no gaps between
  // them.
  for (int row = 0; row < height_; ++row) {
    std::memcpy(sprite->pixels.data() + static_cast<std::size_t>(row) * width_,
                data + static_cast<std::ptrdiff_t>(row) * stride, static_cast<std::size_t>(width_) * 4);
  }
  return sprite;
}

FontPtr semiboldFont(std::string_view family, double pixels) {
  FontPtr font(pango_font_description_new());
  // The temporary string adds the terminating zero a string_view may lack; Pango keeps its own
  // copy of the name.
  pango_font_description_set_family(font.get(), std::string(family).c_str());
  pango_font_description_set_weight(font.get(), PANGO_WEIGHT_SEMIBOLD);
  // Sizes come from frame sizes and edit values; beyond any frame they only cost time.
  const double size = std::isfinite(pixels) ? std::clamp(pixels, 1.0, 8192.0) : 12.0;
  // Pango counts in 1/1024 units, so 24 pixels are passed as 24576.
  pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
  return font;
}

LayoutPtr textLayout(const PangoFontDescription& font, std::string_view text) {
  // Each thread has its own default font map, so layouts can be made on any renderer thread.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  LayoutPtr layout(pango_layout_new(context));
  // The layout holds its own reference to the context, so ours is given up here; without this each
  // call would leak one.
  g_object_unref(context);
  pango_layout_set_font_description(layout.get(), &font);
  pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
  return layout;
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius) {
  // The radius is held to half the shorter side: 100 x 20 with radius 30 gets 10, which makes the
  // ends half circles.
  const double r = std::max(0.0, std::min({radius, width / 2, height / 2}));
  // Starts a fresh sub-path; otherwise Cairo would draw a line from the current point to the first
  // arc. The straight edges come from the lines it adds between one arc and the next.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + width - r, y + height - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + height - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

}  // namespace kovane::native::draw
