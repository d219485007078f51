#pragma once

// The picture types the renderer's stages pass around, free of any library's headers:
// small drawn overlays (sprites) and views of frames in memory.

#include <cstdint>
#include <memory>
#include <vector>

namespace kovane::native::render {

// A drawn overlay: premultiplied ARGB in native 32-bit words (the layout Cairo draws), rows of
// `width` words. (x, y) is where its top-left pixel belongs on whatever it is laid over.
struct Sprite {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  std::vector<std::uint32_t> pixels;

  bool empty() const { return width <= 0 || height <= 0; }
  std::uint32_t at(int px, int py) const { return pixels[static_cast<std::size_t>(py) * width + px]; }
};
using SpriteRef = std::shared_ptr<const Sprite>;

// A view of an opaque 32-bit BGRA frame (the capture engine's pixel layout).
struct BgraImage {
  std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

enum class YuvMatrix { bt601, bt709 };

// A view of an 8-bit 4:2:0 planar frame: planes Y, U, V and, when `hasAlpha`, A (straight alpha).
struct YuvImage {
  std::uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  int strides[4] = {0, 0, 0, 0};
  int width = 0;
  int height = 0;
  YuvMatrix matrix = YuvMatrix::bt709;
  bool fullRange = false;
  bool hasAlpha = false;
};

// Coverage (0...255) of a shape, row after row.
struct Coverage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> alpha;
  std::uint8_t at(int x, int y) const { return alpha[static_cast<std::size_t>(y) * width + x]; }
};

// Composites the sprite, at its own (x, y) shifted by (dx, dy), over the frame with an extra
// opacity; only the part inside the frame is touched.
void blendSprite(const BgraImage& frame, const Sprite& sprite, int dx, int dy, double opacity = 1.0);
void blendSprite(const YuvImage& frame, const Sprite& sprite, int dx, int dy, double opacity = 1.0);

}  // namespace kovane::native::render
