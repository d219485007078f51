#pragma once

// What the area selection and the colour picker share: the pixel under the pointer, the 15 x 15
// neighbourhood around it with its centre colour, the sRGB luminance and contrast texts, and the
// loupe's place beside the pointer. Points are the overlay's (top-left origin), pixels the frozen
// picture's.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/ResultModels.h"
#include "panels/BgraImage.h"
#include "panels/Geometry.h"

namespace kovane::native::panels {

inline constexpr int kLoupeCells = 15;
inline constexpr double kLoupeCell = 8;
inline constexpr double kLoupeSquare = 120;
inline constexpr double kLoupeWidth = 280;

struct PixelCoordinate {
  std::int64_t x = 0;
  std::int64_t y = 0;

  friend bool operator==(const PixelCoordinate&, const PixelCoordinate&) = default;
};

// The picture's pixel under a point of a view of the given size; always inside the picture.
PixelCoordinate pixelCoordinate(int imageWidth, int imageHeight, Point point, Size viewSize);

struct LoupeSample {
  // Premultiplied 32-bit ARGB cells, row by row from the top; 0 (clear) outside the picture.
  std::array<std::uint32_t, kLoupeCells * kLoupeCells> cells{};
  PixelSample sample;
};

// The neighbourhood of a pixel inside the picture; none for a pixel outside it.
std::optional<LoupeSample> sampleNeighbourhood(const BgraView& image, std::int64_t x, std::int64_t y);

// "#RRGGBB", upper-case.
std::string hexText(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
std::string hexText(const PixelSample& sample);

double relativeLuminance(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// "4.49:1 AA large against #158A00": the ratio of the candidate against the reference, printed so
// that it never reaches a grade the ratio does not have.
std::string contrastDescription(const PixelSample& candidate, const PixelSample& reference);

// The rectangle the loupe and its label rows take, beside the pointer and inside the bounds.
Rect loupeFrame(int labelCount, Point pointer, const Rect& bounds);

// The loupe's labels: "x, y   #RRGGBB" first, then the extra ones.
std::vector<std::string> loupeLabels(const PixelSample& sample, const std::vector<std::string>& extra);

}  // namespace kovane::native::panels
