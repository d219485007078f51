/*
 * Hides part of a picture by overwriting its pixels with blurred or blocky averages of themselves.
 * A normalised region becomes a frame rectangle first; the filters then visit each plane with that
 * rectangle scaled to the plane's size. Both filters gather what they read into a separate buffer
 * or sum table before the first write, because they write into the same plane and would otherwise
 * average pixels they had already changed.
 */
#include "render/RegionFilters.h"

#include "render/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kovane::native::render {
namespace {

// A view onto one of the frame's planes, not a copy, so writes through data change the frame. Rows
// are stride bytes apart, which may differ from width.
struct Plane {
  std::uint8_t* data;
  int stride;
  int width;
  int height;

  std::uint8_t at(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return data[static_cast<std::ptrdiff_t>(y) * stride + x];
  }
};

// Half-open: x1 and y1 lie one past the last pixel, so x1 - x0 is the width.
struct IntRect {
  int x0, y0, x1, y1;
};

// The planes of a frame and the area on each, rounded outwards.
template <class Each>
void forEachPlane(const YuvImage& frame, const Rect& area, Each each) {
  // Rounded up so an odd frame keeps its last column: 5 luma pixels wide gives 3 chroma pixels.
  const int cw = (frame.width + 1) / 2;
  const int ch = (frame.height + 1) / 2;
  for (int i = 0; i < (frame.hasAlpha ? 4 : 3); ++i) {
    const bool chroma = i == 1 || i == 2;
    const double scale = chroma ? 0.5 : 1.0;
    const Plane plane{frame.planes[i], frame.strides[i], chroma ? cw : frame.width, chroma ? ch : frame.height};
    // Rounding outwards leaves no partly covered pixel unfiltered: x 3 and width 4 become 1.5 to
    // 3.5 on chroma, hence pixels 1 up to but not including 4.
    const IntRect r{std::max(0, static_cast<int>(std::floor(area.x * scale))),
                    std::max(0, static_cast<int>(std::floor(area.y * scale))),
                    std::min(plane.width, static_cast<int>(std::ceil((area.x + area.width) * scale))),
                    std::min(plane.height, static_cast<int>(std::ceil((area.y + area.height) * scale)))};
    if (r.x1 > r.x0 && r.y1 > r.y0) each(plane, r, scale);
  }
}

}  // namespace

// Negative widths or heights are accepted, since the corners are put in order before clipping. The
// negated comparisons at the end also turn away NaN, which a plain "less than 1" test would let
// through.
std::optional<Rect> filterArea(const ExportCrop& rect, double W, double H) {
  const double rx = rect.x * W, ry = rect.y * H, rw = rect.width * W, rh = rect.height * H;
  double x0 = std::min(rx, rx + rw), y0 = std::min(ry, ry + rh);
  double x1 = std::max(rx, rx + rw), y1 = std::max(ry, ry + rh);
  x0 = std::max(x0, 0.0);
  y0 = std::max(y0, 0.0);
  x1 = std::min(x1, W);
  y1 = std::min(y1, H);
  if (!(x1 - x0 >= 1) || !(y1 - y0 >= 1)) return std::nullopt;
  return Rect{x0, y0, x1 - x0, y1 - y0};
}

void blurArea(const YuvImage& frame, const Rect& area, double sigma) {
  forEachPlane(frame, area, [&](const Plane& plane, IntRect r, double scale) {
    // Sigma shrinks with the plane, so chroma blurs over the same picture distance as luma.
    const int margin = gaussianReach(sigma * scale);
    // The buffer reaches `margin` beyond the area, or to the frame's edge where the edge repeats.
    const int bx0 = std::max(0, r.x0 - margin), by0 = std::max(0, r.y0 - margin);
    const int bx1 = std::min(plane.width, r.x1 + margin), by1 = std::min(plane.height, r.y1 + margin);
    const int w = bx1 - bx0, h = by1 - by0;
    std::vector<float> buffer(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) buffer[static_cast<std::size_t>(y) * w + x] = plane.at(bx0 + x, by0 + y);
    }
    blurChannel(buffer, w, h, sigma * scale);
    for (int y = r.y0; y < r.y1; ++y) {
      std::uint8_t* row = plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride;
      for (int x = r.x0; x < r.x1; ++x) {
        // The buffer starts at bx0, by0 rather than at the area's corner, hence the shift.
        const float v = buffer[static_cast<std::size_t>(y - by0) * w + (x - bx0)];
        // The cast truncates, so adding a half first rounds to nearest: 99.6 becomes 100.
        row[x] = static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
      }
    }
  });
}

void pixelateArea(const YuvImage& frame, const Rect& area, double block) {
  forEachPlane(frame, area, [&](const Plane& plane, IntRect r, double scale) {
    const double b = block * scale;
    // Rounded once from the scaled sum: a block of 10 gives radius 11 on luma and lround(5.5) = 6
    // on chroma.
    const int radius = static_cast<int>(std::lround((block + 1) * scale));
    const double left = area.x * scale;
    const double bottom = (area.y + area.height) * scale;
    // Summed-area table over the reach of every block's window, edges repeating.
    const int sx0 = r.x0 - radius - static_cast<int>(std::ceil(b)),
              sy0 = r.y0 - radius - static_cast<int>(std::ceil(b));
    const int sx1 = r.x1 + radius + static_cast<int>(std::ceil(b)),
              sy1 = r.y1 + radius + static_cast<int>(std::ceil(b));
    // One extra row and column stay zero, so a window touching the table's start needs no special
    // case.
    const int w = sx1 - sx0 + 1, h = sy1 - sy0 + 1;
    std::vector<double> sat(static_cast<std::size_t>(w) * h, 0.0);
    for (int y = 1; y < h; ++y) {
      double rowSum = 0;
      for (int x = 1; x < w; ++x) {
        rowSum += plane.at(sx0 + x - 1, sy0 + y - 1);
        sat[static_cast<std::size_t>(y) * w + x] = sat[static_cast<std::size_t>(y - 1) * w + x] + rowSum;
      }
    }
    // Mean of the square reaching radius pixels each side of the centre, read from four table
    // corners whatever its size; radius 11 averages 23 by 23 pixels. The divisor is the clamped
    // window's own pixel count, kept at 1 or more.
    auto windowMean = [&](int cx, int cy) {
      const int ax = std::clamp(cx - radius - sx0, 0, w - 1), ay = std::clamp(cy - radius - sy0, 0, h - 1);
      const int bx = std::clamp(cx + radius + 1 - sx0, 0, w - 1), by = std::clamp(cy + radius + 1 - sy0, 0, h - 1);
      const double sum = sat[static_cast<std::size_t>(by) * w + bx] - sat[static_cast<std::size_t>(ay) * w + bx] -
                         sat[static_cast<std::size_t>(by) * w + ax] + sat[static_cast<std::size_t>(ay) * w + ax];
      return sum / std::max(1, (bx - ax) * (by - ay));
    };
    for (int y = r.y0; y < r.y1; ++y) {
      // Blocks are counted upwards from the bottom edge, using pixel centres. With bottom 100 and
      // b 10, row 85 gives floor(1.45) = 1, and that block's centre row is 85.
      const double by = std::floor((bottom - (y + 0.5)) / b);
      const int cy = static_cast<int>(std::floor(bottom - (by + 0.5) * b));
      std::uint8_t* row = plane.data + static_cast<std::ptrdiff_t>(y) * plane.stride;
      for (int x = r.x0; x < r.x1; ++x) {
        // Can be -1 for a pixel that only outward rounding brought in, left of the true edge; the
        // extra block of reach in the table covers that centre.
        const double bx = std::floor((x + 0.5 - left) / b);
        const int cx = static_cast<int>(std::floor(left + (bx + 0.5) * b));
        row[x] = static_cast<std::uint8_t>(std::clamp(windowMean(cx, cy) + 0.5, 0.0, 255.0));
      }
    }
  });
}

}  // namespace kovane::native::render
