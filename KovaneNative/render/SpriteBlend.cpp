/*
 * Lays a premultiplied sprite over a video frame, with one routine for packed BGRA frames and one
 * for planar YUV frames with halved chroma. Both first clip the sprite to the frame through place,
 * then mix source over destination inside that overlap. The YUV routine writes chroma before luma
 * and alpha, because its chroma weights need the destination's alpha as it was before the sprite.
 */
#include <algorithm>
#include <cmath>

#include "render/Images.h"
#include "render/YuvColor.h"

namespace kovane::native::render {
namespace {

struct Premultiplied {
  float r, g, b, a;  // 0...1, colour already multiplied by alpha
};

// Folds the opacity and the scaling from bytes into one factor. Colour and alpha shrink together,
// so the result stays premultiplied: an alpha byte of 255 at opacity 0.5 gives 0.5.
Premultiplied unpack(std::uint32_t p, float opacity) {
  const float k = opacity / 255.0f;
  return {static_cast<float>((p >> 16) & 0xff) * k, static_cast<float>((p >> 8) & 0xff) * k,
          static_cast<float>(p & 0xff) * k, static_cast<float>(p >> 24) * k};
}

// The added half turns the truncating cast into rounding, so 99.6 becomes 100. Clamping comes
// before the cast, since converting an out-of-range float to a byte is undefined.
std::uint8_t clampByte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// The placed sprite's overlap with a frame (x0...x1, y0...y1 in frame pixels), its top-left
// corner there and the opacity it is laid with.
struct Placement {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int left = 0, top = 0;
  float opacity = 0;

  bool empty() const { return x0 >= x1 || y0 >= y1; }
  bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// A sprite 100 wide placed at -10 on a frame 50 wide covers columns 0 to 49, and its own column 10
// lands at frame column 0. A sprite wholly outside gives x0 >= x1 or y0 >= y1, which empty()
// reports. The negated test also turns away a NaN opacity.
Placement place(const Sprite& s, int dx, int dy, int width, int height, double opacity) {
  if (s.empty() || !(opacity > 0)) return {};
  const int left = s.x + dx;
  const int top = s.y + dy;
  return {std::max(left, 0),
          std::max(top, 0),
          std::min(left + s.width, width),
          std::min(top + s.height, height),
          left,
          top,
          static_cast<float>(std::min(opacity, 1.0))};
}

// The destination's mean coverage over one chroma block.
float blockAlpha(const YuvImage& frame, int cx, int cy) {
  float sum = 0;
  int count = 0;
  for (int k = 0; k < 4; ++k) {
    const int x = 2 * cx + (k & 1);
    const int y = 2 * cy + (k >> 1);
    // With an odd width or height the last block hangs over the frame, so the mean is taken over
    // the pixels that exist.
    if (x >= frame.width || y >= frame.height) continue;
    sum += frame.planes[3][static_cast<std::ptrdiff_t>(y) * frame.strides[3] + x];
    ++count;
  }
  return count == 0 ? 0.0f : sum / (255.0f * static_cast<float>(count));
}

}  // namespace

// Mixes in the frame's byte order: blue, green, red. The fourth byte is left as it was.
void blendSprite(const BgraImage& frame, const Sprite& sprite, int dx, int dy, double opacity) {
  const Placement span = place(sprite, dx, dy, frame.width, frame.height, opacity);
  if (span.empty()) return;
  for (int y = span.y0; y < span.y1; ++y) {
    std::uint8_t* row = frame.data + static_cast<std::ptrdiff_t>(y) * frame.stride;
    for (int x = span.x0; x < span.x1; ++x) {
      const std::uint32_t p = sprite.at(x - span.left, y - span.top);
      if ((p >> 24) == 0) continue;
      const Premultiplied s = unpack(p, span.opacity);
      std::uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * 4;
      const float keep = 1.0f - s.a;
      px[0] = clampByte(px[0] * keep + s.b * 255.0f);
      px[1] = clampByte(px[1] * keep + s.g * 255.0f);
      px[2] = clampByte(px[2] * keep + s.r * 255.0f);
    }
  }
}

// Destination colour in a frame with alpha is stored unmultiplied, so it is weighted by its own
// coverage and the mix is divided by the resulting coverage. Without alpha the destination counts
// as fully covered.
void blendSprite(const YuvImage& frame, const Sprite& sprite, int dx, int dy, double opacity) {
  const Placement span = place(sprite, dx, dy, frame.width, frame.height, opacity);
  if (span.empty()) return;
  const YuvCoefficients c = yuvCoefficients(frame.matrix, frame.fullRange);

  auto sample = [&](int x, int y) -> Premultiplied {
    if (!span.contains(x, y)) return {0, 0, 0, 0};
    return unpack(sprite.at(x - span.left, y - span.top), span.opacity);
  };

  // Chroma per 2x2 block, from the block's mean coverage and colour; first, while the alpha plane
  // still holds the destination's own coverage.
  const int cx0 = span.x0 / 2;
  const int cy0 = span.y0 / 2;
  // Rounds up so that a partly touched block is included: columns 3 to 6 (x1 = 7) give blocks 1 to
  // 3.
  const int cx1 = (span.x1 + 1) / 2;
  const int cy1 = (span.y1 + 1) / 2;
  for (int cy = cy0; cy < cy1; ++cy) {
    std::uint8_t* pu = frame.planes[1] + static_cast<std::ptrdiff_t>(cy) * frame.strides[1];
    std::uint8_t* pv = frame.planes[2] + static_cast<std::ptrdiff_t>(cy) * frame.strides[2];
    for (int cx = cx0; cx < cx1; ++cx) {
      Premultiplied m{0, 0, 0, 0};
      for (int k = 0; k < 4; ++k) {
        const Premultiplied s = sample(2 * cx + (k & 1), 2 * cy + (k >> 1));
        m.r += s.r;
        m.g += s.g;
        m.b += s.b;
        m.a += s.a;
      }
      if (m.a <= 0) continue;
      // Pixels outside the sprite counted as zero, so one opaque pixel out of four gives a
      // coverage of 0.25.
      m = {m.r / 4, m.g / 4, m.b / 4, m.a / 4};
      // The neutral chroma value 128 is weighted by coverage like the colour. At half coverage the
      // sprite brings 64 of it and the destination keeps its own half.
      const float srcU = m.a * 128.0f + (c.ur * m.r + c.ug * m.g + c.ub * m.b) * c.cScale;
      const float srcV = m.a * 128.0f + (c.vr * m.r + c.vg * m.g + c.vb * m.b) * c.cScale;
      if (!frame.hasAlpha) {
        pu[cx] = clampByte(pu[cx] * (1.0f - m.a) + srcU);
        pv[cx] = clampByte(pv[cx] * (1.0f - m.a) + srcV);
      } else {
        const float da = blockAlpha(frame, cx, cy);
        // The floor keeps the division finite at tiny coverage.
        const float total = std::max(m.a + da * (1.0f - m.a), 1e-6f);
        pu[cx] = clampByte((srcU + pu[cx] * da * (1.0f - m.a)) / total);
        pv[cx] = clampByte((srcV + pv[cx] * da * (1.0f - m.a)) / total);
      }
    }
  }
  // Luma (and alpha) per pixel.
  for (int y = span.y0; y < span.y1; ++y) {
    std::uint8_t* ly = frame.planes[0] + static_cast<std::ptrdiff_t>(y) * frame.strides[0];
    std::uint8_t* la = frame.hasAlpha ? frame.planes[3] + static_cast<std::ptrdiff_t>(y) * frame.strides[3] : nullptr;
    for (int x = span.x0; x < span.x1; ++x) {
      const Premultiplied s = sample(x, y);
      if (s.a <= 0) continue;
      const float srcY = s.a * c.yOffset + (c.yr * s.r + c.yg * s.g + c.yb * s.b) * c.yScale;
      if (la == nullptr) {
        ly[x] = clampByte(ly[x] * (1.0f - s.a) + srcY);
      } else {
        const float da = la[x] / 255.0f;
        // With both coverages at 0.5 the result is 0.75, made of 0.5 sprite and 0.25 destination.
        // Over an empty destination the division gives back the sprite's own colour.
        const float outA = s.a + da * (1.0f - s.a);
        ly[x] = clampByte((srcY + ly[x] * da * (1.0f - s.a)) / std::max(outA, 1e-6f));
        la[x] = clampByte(outA * 255.0f);
      }
    }
  }
}

}  // namespace kovane::native::render
