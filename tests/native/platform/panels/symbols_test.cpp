// The panels' drawn symbols where their shape is their meaning.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/panels/Drawing.h"
#include "platform/panels/GtkSupport.h"

namespace kovane::native::panels::gtk {
namespace {

// The alpha along the middle of the symbol's top edge, at the sizes the dock and menus draw it.
TEST(Symbols, TheAreaSymbolsRectangleIsDashedAtButtonSizes) {
  for (const double size : {13.0, 15.0, 17.0, 22.0}) {
    SCOPED_TRACE(size);
    const int side = 40;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side));
    {
      CairoPtr cr(cairo_create(surface.get()));
      drawSymbol(cr.get(), "rectangle.dashed", Point{side / 2.0, side / 2.0}, size, Colour{1, 1, 1, 1});
    }
    cairo_surface_flush(surface.get());
    const auto* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    const int row = static_cast<int>(std::lround(side / 2.0 - 0.32 * size));
    int inked = 0;
    int runs = 0;
    bool inside = false;
    for (int x = static_cast<int>(side / 2.0 - 0.3 * size); x < side / 2.0 + 0.3 * size; ++x) {
      const bool ink = data[row * stride + x * 4 + 3] > 128;
      inked += ink ? 1 : 0;
      if (ink && !inside) ++runs;
      inside = ink;
    }
    EXPECT_GT(inked, 0);
    EXPECT_GE(runs, 2) << "the edge is one solid line";
  }
}

}  // namespace
}  // namespace kovane::native::panels::gtk
