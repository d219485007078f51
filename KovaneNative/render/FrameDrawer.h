#pragma once

// What a frame worker draws with: one output frame at a time from the source pictures playing at
// that moment. A single recording's pipeline is one; a project's clips and stills are another.

#include <memory>

#include "platform/ffmpeg/FrameScaling.h"
#include "render/Images.h"

namespace kovane::native::render {

// What one frame worker owns: its scaler and scratch pictures.
struct FrameWorkspace {
  ffmpeg::FrameScaler scaler;
  std::shared_ptr<ffmpeg::Picture> camera;         // the camera scaled into its box
  std::shared_ptr<ffmpeg::Picture> black;          // stands in for a missing screen picture
  std::shared_ptr<ffmpeg::Picture> drawn;          // the source picture's copy that overlays are drawn on
  std::shared_ptr<ffmpeg::Picture> blurredCamera;  // the camera picture with its background blurred
  std::shared_ptr<ffmpeg::Picture> canvas;         // a frame at the drawer's size, before it is scaled
  std::shared_ptr<ffmpeg::Picture> clip;           // a project clip's own canvas
};

class FrameDrawer {
 public:
  virtual ~FrameDrawer() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  virtual bool hasAlpha() const = 0;
  // Renders the output frame at output time t into `out` (width() x height()). A missing screen
  // picture renders as black; a missing camera picture draws no camera.
  virtual void render(FrameWorkspace& workspace, const ffmpeg::Picture* screen, const ffmpeg::Picture* camera, double t,
                      const YuvImage& out) const = 0;
  // Whether render() at t would only copy the screen picture into `out` unchanged, so the worker
  // can hand the picture on as the frame instead.
  virtual bool showsScreenAsIs(const ffmpeg::Picture* /*screen*/, double /*t*/) const { return false; }
};

}  // namespace kovane::native::render
