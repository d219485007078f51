// The boxes the area selection repaints when its selection changes: every pixel that differs
// between the overlay painted with the old selection and with the new one lies in them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/panels/Pictures.h"
#include "platform/panels/SelectionPainting.h"

namespace kovane::native::panels::gtk {
namespace {

// In points, not pixels: at a scale of 2 the overlay painted is 800 x 600 pixels.
constexpr int kWidth = 400;
constexpr int kHeight = 300;

// A picture with detail everywhere, so that dimmed and clear pixels always differ.
Still picture(int width, int height) {
  auto image = std::make_shared<image::BgraImage>();
  image->width = width;
  image->height = height;
  image->pixels.resize(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = &image->pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      // Blue and green run from 60 to 209 and red stays at 120, so no pixel is black, which
      // dimming would leave as it was. The fourth byte keeps the zero that resize gave it.
      p[0] = static_cast<std::uint8_t>(60 + x % 150);
      p[1] = static_cast<std::uint8_t>(60 + y % 150);
      p[2] = 120;
    }
  }
  return image;
}

// The overlay of a display kWidth x kHeight points at `scale` pixels a point.
std::vector<std::uint32_t> paint(cairo_surface_t* still, std::optional<Rect> selection, double scale) {
  SurfacePtr screen(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth * scale),
                                               static_cast<int>(kHeight * scale)));
  CairoPtr cr(cairo_create(screen.get()));
  // From here on the drawing is in points, as bounds and selection are; the surface alone is
  // counted in pixels.
  cairo_scale(cr.get(), scale, scale);
  SelectionLook look;
  look.bounds = Rect{0, 0, kWidth, kHeight};
  look.scale = scale;
  look.still = still;
  look.selection = selection;
  paintSelectionView(cr.get(), look);
  // Cairo asks for a flush before a surface's memory is read directly.
  cairo_surface_flush(screen.get());
  // A row in memory may be longer than its pixels. Copying just the width leaves a list without
  // gaps, in which pixel x, y sits at y * width + x.
  const int stride = cairo_image_surface_get_stride(screen.get());
  const auto* data = cairo_image_surface_get_data(screen.get());
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < cairo_image_surface_get_height(screen.get()); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    pixels.insert(pixels.end(), row, row + cairo_image_surface_get_width(screen.get()));
  }
  return pixels;
}

// As the window repaints a box: its pixels, widened to whole points.
bool covered(const std::vector<Rect>& boxes, int px, int py, double scale) {
  // Tests the middle of the pixel. At a scale of 2 pixel 200 has its middle at 100.25 points, so a
  // box that starts at 100.5 holds it once its edge is widened down to 100.
  const double x = (px + 0.5) / scale;
  const double y = (py + 0.5) / scale;
  for (const auto& b : boxes) {
    if (x >= std::floor(b.x) && x < std::ceil(maxX(b)) && y >= std::floor(b.y) && y < std::ceil(maxY(b))) return true;
  }
  return false;
}

TEST(SelectionPaintingTest, TheChangeBoxesHoldEveryPixelThatChanges) {
  struct Case {
    const char* name;
    std::optional<Rect> before;
    std::optional<Rect> after;
    double scale;
  };
  const Case cases[] = {
      {"a first selection", std::nullopt, Rect{100, 80, 120, 90}, 1},
      {"the selection goes", Rect{100, 80, 120, 90}, std::nullopt, 1},
      {"a drag grows it down and right", Rect{100, 80, 120, 90}, Rect{100, 80, 139, 101}, 1},
      {"a drag shrinks it", Rect{100, 80, 139, 101}, Rect{100, 80, 120, 90}, 1},
      {"a drag past the start turns it over", Rect{100, 80, 30, 20}, Rect{60, 50, 40, 30}, 1},
      {"moved a little", Rect{100, 80, 120, 90}, Rect{104, 77, 120, 90}, 1},
      {"moved far away", Rect{20, 150, 60, 50}, Rect{250, 40, 100, 70}, 1},
      {"at the top, its size inside it", Rect{50, 2, 200, 100}, Rect{50, 0, 220, 120}, 1},
      {"half points at two pixels a point", Rect{100.5, 80, 120, 90.5}, Rect{100.5, 80, 131.5, 97}, 2},
      {"the whole display", Rect{10, 10, 100, 100}, Rect{0, 0, kWidth, kHeight}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto still = picture(static_cast<int>(kWidth * c.scale), static_cast<int>(kHeight * c.scale));
    const auto surface = surfaceOf(still);
    const auto before = paint(surface.get(), c.before, c.scale);
    const auto after = paint(surface.get(), c.after, c.scale);
    // Both paintings start from the same still, so a pixel that differs does so because of the
    // selection, and these boxes have to account for it.
    const auto boxes = selectionChangeBoxes(c.before, c.after, Rect{0, 0, kWidth, kHeight}, c.scale);
    const int width = static_cast<int>(kWidth * c.scale);
    int changed = 0;
    std::string missed;
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (before[i] == after[i]) continue;
      ++changed;
      // Undoes the row-by-row order of paint: with a width of 400, index 803 is x 3, y 2.
      const int px = static_cast<int>(i) % width;
      const int py = static_cast<int>(i) / width;
      // Notes the first miss alone, which is enough to find the spot and keeps a bad case from
      // printing thousands of pixels.
      if (missed.empty() && !covered(boxes, px, py, c.scale)) {
        missed = std::to_string(px) + ", " + std::to_string(py);
      }
    }
    // Without a single changed pixel the check below would pass without having tested anything.
    EXPECT_GT(changed, 0);
    EXPECT_EQ(missed, "") << "a changed pixel outside every box";
  }
}

// The counterpart of the test above, which one box around the whole display would satisfy.
TEST(SelectionPaintingTest, ALargeSelectionDraggedALittleRepaintsLittle) {
  const Rect bounds{0, 0, 3840, 2160};
  const Rect before{300, 300, 3000, 1700};
  const Rect after{300, 300, 3019, 1711};
  double area = 0;
  // Overlapping boxes count twice, so the sum is at least the area repainted. The new selection
  // covers 3019 x 1711 = 5165509 points, of which 65509 are newly covered; the limit of a tenth,
  // about 516551, leaves room for borders but not for the shared inside.
  for (const auto& b : selectionChangeBoxes(before, after, bounds, 1)) area += b.width * b.height;
  // Two borders' strips and the slivers between them, not the inside both share.
  EXPECT_LT(area, 0.1 * after.width * after.height);
}

}  // namespace
}  // namespace kovane::native::panels::gtk
