/*
 * Builds a frame in three steps: a prepared base canvas around the picture's place, the scaled
 * picture in that place, then corners rounded against the same canvas. place() gets the canvas
 * from base(), which finds it under a text key or, on a miss, draws and converts it with the
 * caller's scaler. The cache is shared state; the scaler and the output belong to the call.
 */
#include "render/FrameCompositor.h"

#include <cmath>

#include <fmt/format.h>

#include "bridge/ParamDecoder.h"

namespace kovane::native::render {
namespace {

// Canvases of a layout that animates (a camera layout change) come and go; a few are kept.
constexpr std::size_t kMaxBases = 16;

std::string keyOf(const ExportFrame& f, const FrameLayout& layout, bool alpha) {
  const auto& b = f.background;
  // Seventeen digits keep two different doubles from sharing a key; alpha is part of it because
  // the converted picture differs with it.
  return fmt::format("{}|{}|{}|{}|{:.17g}|{}|{}|{:.17g}|{:.17g}|{:.17g}|{}|{}x{}|{},{},{},{}|{}|{}",
                     static_cast<int>(b.kind), b.color, b.from, b.to, b.angle, b.path, static_cast<int>(b.fit), b.blur,
                     f.radius, f.shadow, f.device ? static_cast<int>(*f.device) : -1, layout.canvasWidth,
                     layout.canvasHeight, layout.videoRect.x, layout.videoRect.y, layout.videoRect.width,
                     layout.videoRect.height, layout.bezelWidth, alpha);
}

}  // namespace

IntRect wholePixels(const Rect& r) {
  return {static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
          static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height))};
}

std::shared_ptr<const ffmpeg::Picture> FrameCompositor::base(ffmpeg::FrameScaler& scaler, const ExportFrame& frame,
                                                             const FrameLayout& layout, bool alpha) {
  const std::string key = keyOf(frame, layout, alpha);
  {
    std::lock_guard guard(lock_);
    if (auto it = bases_.find(key); it != bases_.end()) return it->second;
  }
  auto canvas = drawing_.baseCanvas(frame, layout);
  auto picture = ffmpeg::allocatePicture(canvas->width, canvas->height, alpha);
  if (!picture) return nullptr;
  if (!scaler.fromArgb(canvas->pixels.data(), canvas->width, canvas->height, picture->view())) return nullptr;
  // Drawing ran without the lock, so two threads may have built the same canvas; the later one
  // replaces the entry. Clearing or replacing is harmless to frames in progress, since their
  // shared pointers keep the picture alive.
  std::lock_guard guard(lock_);
  if (bases_.size() > kMaxBases) bases_.clear();
  bases_[key] = picture;
  return picture;
}

void FrameCompositor::place(ffmpeg::FrameScaler& scaler, const YuvImage& source, const ffmpeg::PixelRect& from,
                            const ExportFrame& frame, const FrameLayout& layout, const YuvImage& out) {
  const IntRect video = wholePixels(layout.videoRect);
  auto canvas = base(scaler, frame, layout, out.hasAlpha);
  if (canvas) {
    copyOutside(canvas->view(), out, video);
  } else {
    fillBlack(out);
  }
  if (video.empty()) return;
  scaler.scale(source, from, out, {video.x, video.y, video.width, video.height});
  const double d = frameCornerRadius(frame, layout.videoRect);
  // Written as a negated comparison so that a NaN radius also leaves the corners square, as does
  // half a pixel or less.
  if (!canvas || !(d > 0.5)) return;
  if (auto corner = drawing_.cornerMask(frame.device ? std::round(d) : d))
    roundCorners(out, canvas->view(), video, *corner);
}

}  // namespace kovane::native::render
