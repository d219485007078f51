/*
 * Renders one camera picture into a reused frame: a buffer is taken from the pool, placePicture
 * chooses the source and target rectangles, and the scaler draws from one into the other. Fitted
 * frames have their bars cleared first, because a reused buffer still holds an older picture.
 */
#include "capture/CameraFrameRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "capture/PictureFit.h"
#include "platform/ffmpeg/PictureScaler.h"

namespace kovane::native {
namespace {

// As many frames as the movie writer's converter may still hold while the next picture arrives.
constexpr std::size_t kMinimumBuffers = 4;
// With this many frames still held elsewhere, render returns none and that picture is skipped.
constexpr std::size_t kMaximumBuffers = 8;

// Clears only what the scaler will not write: whole rows above and below `place`, then the parts
// left and right of it. The edges are rounded to whole pixels, and bytes between the row's end and
// the stride are left alone.
void clearOutside(BgraBuffer& frame, const Rect& place) {
  const int x0 = static_cast<int>(std::lround(place.x));
  const int y0 = static_cast<int>(std::lround(place.y));
  const int x1 = x0 + static_cast<int>(std::lround(place.width));
  const int y1 = y0 + static_cast<int>(std::lround(place.height));
  for (int y = 0; y < frame.height; ++y) {
    std::uint8_t* row = frame.pixels.data() + static_cast<std::size_t>(y) * frame.stride;
    if (y < y0 || y >= y1) {
      std::memset(row, 0, static_cast<std::size_t>(frame.width) * 4);
      continue;
    }
    if (x0 > 0) std::memset(row, 0, static_cast<std::size_t>(x0) * 4);
    if (x1 < frame.width)
      std::memset(row + static_cast<std::size_t>(x1) * 4, 0, static_cast<std::size_t>(frame.width - x1) * 4);
  }
}

}  // namespace

// Fitting takes the smaller scale, filling the larger. For 1280x960 into 1920x1080, fitting uses
// 1.125 and places 1440x1080 at x = 240; filling uses 1.5 and crops 1280x720 from y = 120. Sides
// are raised to at least 1, so no division is by zero.
FramePlacement placePicture(int pictureWidth, int pictureHeight, int frameWidth, int frameHeight, bool fit) {
  const double pw = std::max(capture::evenBelow(pictureWidth), 1);
  const double ph = std::max(capture::evenBelow(pictureHeight), 1);
  const double fw = std::max(frameWidth, 1);
  const double fh = std::max(frameHeight, 1);
  if (fit) {
    const double s = std::min(fw / pw, fh / ph);
    const double w = std::round(pw * s);
    const double h = std::round(ph * s);
    // floor keeps the corner on a whole pixel; of 3 spare columns, 1 goes left and 2 go right.
    return {{0, 0, pw, ph}, {std::floor((fw - w) / 2), std::floor((fh - h) / 2), w, h}};
  }
  const double s = std::max(fw / pw, fh / ph);
  const double w = fw / s;
  const double h = fh / s;
  return {{(pw - w) / 2, (ph - h) / 2, w, h}, {0, 0, fw, fh}};
}

NativeResult<std::unique_ptr<CameraFrameRenderer>> CameraFrameRenderer::make(int width, int height, bool fit) {
  auto pool = BgraBufferPool::make(width, height, kMinimumBuffers, kMaximumBuffers, "the camera");
  if (!pool) return std::unexpected(pool.error());
  return std::unique_ptr<CameraFrameRenderer>(new CameraFrameRenderer(width, height, fit, std::move(*pool)));
}

CameraFrameRenderer::CameraFrameRenderer(int width, int height, bool fit, std::unique_ptr<BgraBufferPool> pool)
    : width_(width),
      height_(height),
      fit_(fit),
      pool_(std::move(pool)),
      scaler_(std::make_unique<ffmpeg::PictureScaler>()) {}

CameraFrameRenderer::~CameraFrameRenderer() = default;

std::shared_ptr<BgraBuffer> CameraFrameRenderer::render(const RawPicture& picture) {
  auto frame = pool_->acquire();
  if (!frame) return nullptr;
  const auto placement = placePicture(picture.width, picture.height, width_, height_, fit_);
  // A filled picture covers the whole frame, so only fitting needs the clearing.
  if (fit_) clearOutside(*frame, placement.place);
  // On failure the buffer's last reference ends here and it returns to the pool.
  if (!scaler_->draw(picture, placement.crop, frame->view(), placement.place)) return nullptr;
  return frame;
}

}  // namespace kovane::native
