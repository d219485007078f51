/*
 * Copies and blends 8-bit planar pictures in place, with luma and alpha at full size and the two
 * chroma planes at half size both ways. Small helpers find a row and mix two bytes. The larger
 * functions either loop over the planes or finish luma and alpha first and then walk the chroma
 * samples, each of which stands for a block of 2 by 2 pixels. The caller owns the pixels, and
 * nothing is kept between calls.
 */
#include "render/CanvasOps.h"

#include <algorithm>
#include <cstring>

#include "render/YuvColor.h"

namespace kovane::native::render {
namespace {

int planeCount(const YuvImage& image) {
  return image.hasAlpha ? 4 : 3;
}

bool isChroma(int plane) {
  return plane == 1 || plane == 2;
}

std::uint8_t* row(const YuvImage& image, int plane, int y) {
  return image.planes[plane] + static_cast<std::ptrdiff_t>(y) * image.strides[plane];
}

// Weighted average with alpha from 0 to 255, where the added 127 rounds to nearest. At 255 it
// returns `over` exactly and at 0 `under`; mix(200, 100, 128) is (25600 + 12700 + 127) / 255 =
// 150.
std::uint8_t mix(std::uint8_t over, std::uint8_t under, int alpha) {
  return static_cast<std::uint8_t>((over * alpha + under * (255 - alpha) + 127) / 255);
}

}  // namespace

void copyOutside(const YuvImage& canvas, const YuvImage& frame, const IntRect& hole) {
  for (int p = 0; p < planeCount(frame); ++p) {
    const int shift = isChroma(p) ? 1 : 0;
    // Odd sizes round up, so a width of 5 still has 3 chroma columns.
    const int w = (frame.width + shift) >> shift;
    const int h = (frame.height + shift) >> shift;
    // Chroma uses the hole at half scale: x 10 and width 20 become columns 5 up to, not including,
    // 15. Clamping lets the hole reach past the frame without giving memcpy a negative length.
    const int hx0 = std::clamp(hole.x >> shift, 0, w), hy0 = std::clamp(hole.y >> shift, 0, h);
    const int hx1 = std::clamp((hole.x + hole.width) >> shift, 0, w),
              hy1 = std::clamp((hole.y + hole.height) >> shift, 0, h);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* from = canvas.planes[p] != nullptr ? row(canvas, p, y) : nullptr;
      std::uint8_t* to = row(frame, p, y);
      // When the canvas has no alpha plane, the frame's whole alpha row becomes opaque, the hole's
      // columns included.
      if (from == nullptr) {
        std::memset(to, p == 3 ? 255 : 0, static_cast<std::size_t>(w));
        continue;
      }
      if (y < hy0 || y >= hy1 || hx1 <= hx0) {
        std::memcpy(to, from, static_cast<std::size_t>(w));
      } else {
        std::memcpy(to, from, static_cast<std::size_t>(hx0));
        std::memcpy(to + hx1, from + hx1, static_cast<std::size_t>(w - hx1));
      }
    }
  }
}

void roundCorners(const YuvImage& frame, const YuvImage& canvas, const IntRect& picture, const Coverage& corner) {
  // At most half of each side, so the four squares never share a luma pixel. An empty picture
  // gives 0 or less and no loop runs.
  const int size = std::min({corner.width, picture.width / 2, picture.height / 2});
  // Each corner square in frame pixels, with the direction its mask is read in.
  struct Square {
    int x0, y0;
    bool flipX, flipY;
  };
  const Square squares[] = {{picture.x, picture.y, false, false},
                            {picture.x + picture.width - size, picture.y, true, false},
                            {picture.x, picture.y + picture.height - size, false, true},
                            {picture.x + picture.width - size, picture.y + picture.height - size, true, true}};
  // The mask holds only the top-left corner, so the other squares read it backwards. With size 8
  // and x0 92, pixel 99 reads mask column 0 and pixel 92 reads column 7.
  auto coverageAt = [&](const Square& s, int x, int y) {
    const int mx = s.flipX ? size - 1 - (x - s.x0) : x - s.x0;
    const int my = s.flipY ? size - 1 - (y - s.y0) : y - s.y0;
    return static_cast<int>(corner.at(mx, my));
  };
  for (const Square& s : squares) {
    for (int y = std::max(s.y0, 0); y < std::min(s.y0 + size, frame.height); ++y) {
      for (int x = std::max(s.x0, 0); x < std::min(s.x0 + size, frame.width); ++x) {
        const int a = coverageAt(s, x, y);
        if (a == 255) continue;
        row(frame, 0, y)[x] = mix(row(frame, 0, y)[x], row(canvas, 0, y)[x], a);
        if (frame.hasAlpha) row(frame, 3, y)[x] = mix(row(frame, 3, y)[x], row(canvas, 3, y)[x], a);
      }
    }
    // The block range rounds outwards, so a chroma block that lies only partly in the square is
    // blended too.
    for (int cy = std::max(s.y0, 0) / 2; cy < (std::min(s.y0 + size, frame.height) + 1) / 2; ++cy) {
      for (int cx = std::max(s.x0, 0) / 2; cx < (std::min(s.x0 + size, frame.width) + 1) / 2; ++cx) {
        int sum = 0, count = 0;
        for (int k = 0; k < 4; ++k) {
          const int x = 2 * cx + (k & 1), y = 2 * cy + (k >> 1);
          if (x < s.x0 || y < s.y0 || x >= s.x0 + size || y >= s.y0 + size) continue;
          sum += coverageAt(s, x, y);
          ++count;
        }
        if (count == 0) continue;
        // The average covers only the pixels inside the square, so two pixels of 200 and 100 give
        // 150 and pixels beyond the edge do not weaken the picture.
        const int a = sum / count;
        for (int p = 1; p <= 2; ++p) row(frame, p, cy)[cx] = mix(row(frame, p, cy)[cx], row(canvas, p, cy)[cx], a);
      }
    }
  }
}

void blendMasked(const YuvImage& frame, const YuvImage& source, int x, int y, const Coverage& coverage,
                 double opacity) {
  const int o = static_cast<int>(std::clamp(opacity, 0.0, 1.0) * 255 + 0.5);
  if (o == 0) return;
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // The overlap of source, mask and frame. A picture wholly off the frame leaves nothing to blend.
  const int x1 = std::min({x + source.width, x + coverage.width, frame.width});
  const int y1 = std::min({y + source.height, y + coverage.height, frame.height});
  for (int fy = y0; fy < y1; ++fy) {
    for (int fx = x0; fx < x1; ++fx) {
      const int a = coverage.at(fx - x, fy - y) * o / 255;
      if (a == 0) continue;
      row(frame, 0, fy)[fx] = mix(row(source, 0, fy - y)[fx - x], row(frame, 0, fy)[fx], a);
      // The source counts as opaque, so the frame's alpha can only rise: 100 at a = 128 becomes
      // 178.
      if (frame.hasAlpha) row(frame, 3, fy)[fx] = mix(255, row(frame, 3, fy)[fx], a);
    }
  }
  for (int cy = y0 / 2; cy < (y1 + 1) / 2; ++cy) {
    for (int cx = x0 / 2; cx < (x1 + 1) / 2; ++cx) {
      int sum = 0;
      for (int k = 0; k < 4; ++k) {
        const int fx = 2 * cx + (k & 1), fy = 2 * cy + (k >> 1);
        if (fx < x0 || fy < y0 || fx >= x1 || fy >= y1) continue;
        sum += coverage.at(fx - x, fy - y);
      }
      // Always divided by 4, unlike in roundCorners, so pixels outside the overlap count as
      // uncovered: one full pixel of four gives 255 / 4 = 63 at full opacity.
      const int a = sum / 4 * o / 255;
      if (a == 0) continue;
      // The source's chroma sample for this block (its grid is offset when x or y is odd).
      const int sx = std::clamp((2 * cx - x) / 2, 0, (source.width - 1) / 2);
      // With y = 3, frame rows 1 and 2 both read source row 0, and row 3 reads row 1. The clamp
      // keeps edge blocks on the source's existing chroma rows.
      const int sy = std::clamp((2 * cy - y) / 2, 0, (source.height - 1) / 2);
      for (int p = 1; p <= 2; ++p) row(frame, p, cy)[cx] = mix(row(source, p, sy)[sx], row(frame, p, cy)[cx], a);
    }
  }
}

// Reverses each row over the plane's own width rather than its stride, so padding stays behind the
// pixels.
void mirrorHorizontally(const YuvImage& image) {
  for (int p = 0; p < planeCount(image); ++p) {
    const int shift = isChroma(p) ? 1 : 0;
    const int w = (image.width + shift) >> shift;
    const int h = (image.height + shift) >> shift;
    for (int y = 0; y < h; ++y) std::reverse(row(image, p, y), row(image, p, y) + w);
  }
}

void fillBlack(const YuvImage& image) {
  // Black depends on the matrix and range, and neutral chroma is not 0, so clearing the planes to
  // zero would show a colour.
  const YuvSample black = toYuv(image.matrix, image.fullRange, 0, 0, 0);
  const std::uint8_t values[4] = {black.y, black.u, black.v, 255};
  for (int p = 0; p < planeCount(image); ++p) {
    const int shift = isChroma(p) ? 1 : 0;
    const int w = (image.width + shift) >> shift;
    const int h = (image.height + shift) >> shift;
    for (int y = 0; y < h; ++y) std::memset(row(image, p, y), values[p], static_cast<std::size_t>(w));
  }
}

}  // namespace kovane::native::render
