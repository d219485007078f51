/*
 * Converts a picture to three planes in integer arithmetic, two rows at a time. Each pair goes
 * through lumaRow once per row and through chromaRow once for both, which averages every block of
 * two by two pixels into one U and one V. The weights are computed at compile time, and nothing is
 * kept between calls.
 */
#include "platform/ffmpeg/BgraToYuv.h"

#include <cstddef>
#include <cstring>

namespace kovane::native::ffmpeg {
namespace {

// Coefficients in 1/2^14: BT.709 (Kr 0.2126, Kb 0.0722) scaled to 219 steps of luma and 224 of
// chroma.
constexpr int kShift = 14;
constexpr double kKr = 0.2126;
constexpr double kKb = 0.0722;
constexpr double kKg = 1 - kKr - kKb;
// The cast cuts toward zero, so negative values need -0.5 to round to the nearest: kUr, about
// -1648.95, becomes -1649.
constexpr int fixed(double v) {
  return static_cast<int>(v * (1 << kShift) + (v < 0 ? -0.5 : 0.5));
}
constexpr double kLuma = 219.0 / 255;
constexpr double kChroma = 224.0 / 255;
// The three luma weights add up to 14071, so lumaRow takes black to 16 and white to 235 and its
// byte cast cannot wrap.
constexpr int kYr = fixed(kLuma * kKr);
constexpr int kYg = fixed(kLuma * kKg);
constexpr int kYb = fixed(kLuma * kKb);
// After rounding, the U weights still cancel out (-1649 - 5547 + 7196 = 0), as do the V weights,
// so a grey gives exactly 128.
constexpr int kUr = fixed(-kChroma * kKr / (2 * (1 - kKb)));
constexpr int kUg = fixed(-kChroma * kKg / (2 * (1 - kKb)));
constexpr int kUb = fixed(kChroma / 2);
constexpr int kVr = fixed(kChroma / 2);
constexpr int kVg = fixed(-kChroma * kKg / (2 * (1 - kKr)));
constexpr int kVb = fixed(-kChroma * kKb / (2 * (1 - kKr)));

// A pixel as one 32-bit word: blue in the low byte.
inline std::uint32_t pixel(const std::uint8_t* row, int x) {
  // Copied because a row need not be aligned for 32-bit reads.
  std::uint32_t p;
  std::memcpy(&p, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof p);
  return p;
}

// The loops below are written so that the compiler turns them into vector code (this file is
// built with -O3).
__attribute__((target_clones("avx2", "default"))) void lumaRow(const std::uint8_t* __restrict in,
                                                               std::uint8_t* __restrict out, int width) {
  for (int x = 0; x < width; ++x) {
    const std::uint32_t p = pixel(in, x);
    const int b = static_cast<int>(p & 0xff);
    const int g = static_cast<int>((p >> 8) & 0xff);
    const int r = static_cast<int>((p >> 16) & 0xff);
    out[x] = static_cast<std::uint8_t>((kYr * r + kYg * g + kYb * b + (16 << kShift) + (1 << (kShift - 1))) >> kShift);
  }
}

__attribute__((target_clones("avx2", "default"))) void chromaRow(const std::uint8_t* __restrict top,
                                                                 const std::uint8_t* __restrict bottom,
                                                                 std::uint8_t* __restrict u, std::uint8_t* __restrict v,
                                                                 int width) {
  constexpr int kSumShift = kShift + 2;  // four pixels summed
  // Centres chroma on 128 and adds half a step for rounding. It also keeps the sum positive: pure
  // yellow gives U = (-7196 * 1020 + kOffset) >> 16 = 16.
  constexpr int kOffset = (128 << kSumShift) + (1 << (kSumShift - 1));
  for (int x = 0; x < width / 2; ++x) {
    const std::uint32_t p0 = pixel(top, 2 * x);
    const std::uint32_t p1 = pixel(top, 2 * x + 1);
    const std::uint32_t p2 = pixel(bottom, 2 * x);
    const std::uint32_t p3 = pixel(bottom, 2 * x + 1);
    // Red and blue summed at once: each sum of four bytes fits its 16 bits.
    const std::uint32_t rb = (p0 & 0xff00ff) + (p1 & 0xff00ff) + (p2 & 0xff00ff) + (p3 & 0xff00ff);
    const int g = static_cast<int>(((p0 >> 8) & 0xff) + ((p1 >> 8) & 0xff) + ((p2 >> 8) & 0xff) + ((p3 >> 8) & 0xff));
    const int b = static_cast<int>(rb & 0xffff);
    const int r = static_cast<int>(rb >> 16);
    u[x] = static_cast<std::uint8_t>((kUr * r + kUg * g + kUb * b + kOffset) >> kSumShift);
    v[x] = static_cast<std::uint8_t>((kVr * r + kVg * g + kVb * b + kOffset) >> kSumShift);
  }
}

const std::uint8_t* row(const std::uint8_t* bgra, int stride, int y) {
  // Widened before multiplying, so that the offset is not limited to an int.
  return bgra + static_cast<std::ptrdiff_t>(y) * stride;
}

}  // namespace

void bgraToYuv420(const std::uint8_t* bgra, int stride, int width, int height, const YuvPlanes& out) {
  // A chroma row needs both luma rows, so a last row without a partner would not be written.
  for (int y = 0; y + 1 < height; y += 2) {
    const std::uint8_t* top = row(bgra, stride, y);
    const std::uint8_t* bottom = row(bgra, stride, y + 1);
    lumaRow(top, out.y + static_cast<std::ptrdiff_t>(y) * out.yStride, width);
    lumaRow(bottom, out.y + static_cast<std::ptrdiff_t>(y + 1) * out.yStride, width);
    const std::ptrdiff_t chroma = static_cast<std::ptrdiff_t>(y / 2) * out.uvStride;
    chromaRow(top, bottom, out.u + chroma, out.v + chroma, width);
  }
}

}  // namespace kovane::native::ffmpeg
