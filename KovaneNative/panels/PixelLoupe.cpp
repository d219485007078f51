/*
 * Reads the colour under the pointer from a frozen picture and works out the loupe's cells, texts
 * and place. A pointer position goes through pixelCoordinate to a pixel, sampleNeighbourhood reads
 * the cells and centre colour there, and that sample feeds the hex, contrast and label texts.
 * Nothing is kept between calls.
 */
#include "panels/PixelLoupe.h"

#include <cmath>

#include <fmt/format.h>

namespace kovane::native::panels {
namespace {

double linear(std::uint8_t component) {
  const double s = component / 255.0;
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

const char* grade(double ratio) {
  if (ratio >= 7) return "AAA";
  if (ratio >= 4.5) return "AA";
  if (ratio >= 3) return "AA large";
  return "Fail";
}

}  // namespace

// A 3840 pixel wide picture in a 1920 point view has 2 pixels per point, so x 100.6 gives column
// 201. A point on or past the far edge is pulled back to the last pixel.
PixelCoordinate pixelCoordinate(int imageWidth, int imageHeight, Point point, Size viewSize) {
  const double perX = imageWidth / std::max(1.0, viewSize.width);
  const double perY = imageHeight / std::max(1.0, viewSize.height);
  const auto column = static_cast<std::int64_t>(std::floor(point.x * perX));
  const auto row = static_cast<std::int64_t>(std::floor(point.y * perY));
  return PixelCoordinate{std::min<std::int64_t>(imageWidth - 1, std::max<std::int64_t>(0, column)),
                         std::min<std::int64_t>(imageHeight - 1, std::max<std::int64_t>(0, row))};
}

std::optional<LoupeSample> sampleNeighbourhood(const BgraView& image, std::int64_t x, std::int64_t y) {
  if (image.empty() || x < 0 || y < 0 || x >= image.width || y >= image.height) return std::nullopt;
  constexpr int kHalf = kLoupeCells / 2;
  LoupeSample out;
  for (int row = 0; row < kLoupeCells; ++row) {
    const std::int64_t py = y - kHalf + row;
    // Cells beyond the picture are skipped, not shifted, so the chosen pixel stays in the middle
    // cell, row 7 and column 7.
    if (py < 0 || py >= image.height) continue;
    const std::uint8_t* line = image.row(static_cast<int>(py));
    for (int column = 0; column < kLoupeCells; ++column) {
      const std::int64_t px = x - kHalf + column;
      if (px < 0 || px >= image.width) continue;
      const std::uint8_t* p = line + px * 4;
      out.cells[row * kLoupeCells + column] =
          0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | std::uint32_t{p[0]};
    }
  }
  const std::uint8_t* centre = image.row(static_cast<int>(y)) + x * 4;
  out.sample = PixelSample{x, y, centre[2], centre[1], centre[0]};
  return out;
}

std::string hexText(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return fmt::format("#{:02X}{:02X}{:02X}", red, green, blue);
}

std::string hexText(const PixelSample& sample) {
  return hexText(sample.red, sample.green, sample.blue);
}

double relativeLuminance(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

std::string contrastDescription(const PixelSample& candidate, const PixelSample& reference) {
  const double la = relativeLuminance(candidate.red, candidate.green, candidate.blue);
  const double lb = relativeLuminance(reference.red, reference.green, reference.blue);
  const double ratio = (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  double shown = std::round(ratio * 100) / 100;
  // Rounding may not lift the text into a better grade: 4.497 would print as 4.50, which is AA, so
  // it is cut to 4.49 to agree with AA large.
  if (std::string_view(grade(shown)) != grade(ratio)) shown = std::floor(ratio * 100) / 100;
  return fmt::format("{:.2f}:1 {} against {}", shown, grade(ratio), hexText(reference));
}

Rect loupeFrame(int labelCount, Point pointer, const Rect& bounds) {
  constexpr double kOffset = 22;
  constexpr double kMargin = 4;
  const double height = 22.0 * labelCount + 124;
  double x = pointer.x + kOffset;
  double y = pointer.y + kOffset;
  // With bounds from 0 to 1920 and the pointer at x 1700, the right edge would be 2002, past 1916,
  // so the loupe flips to the left and starts at 1398.
  if (maxX(bounds) - kMargin < pointer.x + kOffset + kLoupeWidth) x = pointer.x - kOffset - kLoupeWidth;
  if (maxY(bounds) - kMargin < pointer.y + kOffset + height) y = pointer.y - kOffset - height;
  // Runs last, so when neither side has room the left and top margins hold and the far side may
  // overhang.
  if (x < minX(bounds) + kMargin) x = minX(bounds) + kMargin;
  if (y < minY(bounds) + kMargin) y = minY(bounds) + kMargin;
  return Rect{x, y, kLoupeWidth, height};
}

std::vector<std::string> loupeLabels(const PixelSample& sample, const std::vector<std::string>& extra) {
  std::vector<std::string> labels{fmt::format("{}, {}   {}", sample.x, sample.y, hexText(sample))};
  labels.insert(labels.end(), extra.begin(), extra.end());
  return labels;
}

}  // namespace kovane::native::panels
