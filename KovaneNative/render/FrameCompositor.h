#pragma once

// The frame look on the renderer's 4:2:0 frames: the base canvas of a look and layout (drawn once
// as ARGB, converted once and cached) with the picture scaled into its place and its corners
// rounded. One per export, or per sequence where every clip shares it; frames are composed from
// several threads and the lock guards only the canvas cache.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/EditModels.h"
#include "platform/draw/FrameRenderer.h"
#include "platform/ffmpeg/FrameScaling.h"
#include "render/CanvasOps.h"
#include "render/FrameLayout.h"
#include "render/Warnings.h"

namespace kovane::native::render {

class FrameCompositor {
 public:
  explicit FrameCompositor(Warnings* warnings = nullptr) : drawing_(warnings) {}

  FrameRenderer& drawing() { return drawing_; }
  // Fills `out` (the layout's canvas size): the base canvas, with `from` of the source scaled
  // into the layout's picture place, corners rounded as the look says.
  void place(ffmpeg::FrameScaler& scaler, const YuvImage& source, const ffmpeg::PixelRect& from,
             const ExportFrame& frame, const FrameLayout& layout, const YuvImage& out);

 private:
  std::shared_ptr<const ffmpeg::Picture> base(ffmpeg::FrameScaler& scaler, const ExportFrame& frame,
                                              const FrameLayout& layout, bool alpha);

  FrameRenderer drawing_;
  std::mutex lock_;
  std::map<std::string, std::shared_ptr<const ffmpeg::Picture>> bases_;
};

IntRect wholePixels(const Rect& r);

}  // namespace kovane::native::render
