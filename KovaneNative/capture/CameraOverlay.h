#pragma once

// The camera burnt into a screen recording: OverlayCompositor draws one camera picture with its
// border into one frame of the recording's size; CameraOverlayPipeline pairs it with the camera's
// feed and the switch that hides it.
//
// Threads: the compositor is used by the capture session's picture path, one frame at a time. The
// pipeline's `visible` sits under its own lock; the camera picture is read under the feed's lock;
// the two are never held together.

#include <memory>
#include <mutex>

#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"
#include "capture/BgraBuffer.h"
#include "capture/CameraFeed.h"
#include "capture/OverlayGeometry.h"
#include "render/Images.h"

namespace kovane::native {

namespace ffmpeg {
class PictureScaler;
}

class OverlayCompositor {
 public:
  // The mask and the border are made here, once. EncoderInitializationFailed "Could not allocate
  // frame buffers for the webcam overlay (<status>)" for a frame size with no pixels.
  static NativeResult<std::unique_ptr<OverlayCompositor>> make(int width, int height,
                                                               const CameraOverlaySettings& settings);
  ~OverlayCompositor();

  // Draws the camera into `frame` (the recording's size) in place; without a camera picture the
  // frame stays as it is. A camera picture that cannot be read draws nothing and is counted. Each
  // camera picture is scaled once, however many frames show it.
  void drawOnto(const BgraView& frame, const CameraFrame* camera);

  const OverlayGeometry& geometry() const { return geometry_; }
  int unreadablePictures() const { return unreadable_; }

 private:
  OverlayCompositor(int width, int height, const CameraOverlaySettings& settings);
  bool scale(const CameraFrame& camera);

  const int width_;
  const int height_;
  const CameraOverlaySettings settings_;
  const OverlayGeometry geometry_;
  render::Coverage mask_;
  render::Sprite border_;
  std::unique_ptr<ffmpeg::PictureScaler> scaler_;
  BgraBuffer scaled_;  // the camera at the overlay's size
  const CameraFrame* scaledFrame_ = nullptr;
  std::uint64_t scaledSequence_ = 0;
  bool scaledOk_ = false;
  int unreadable_ = 0;
};

class CameraOverlayPipeline {
 public:
  // The feed is opened but not started: the capture session starts it.
  static NativeResult<std::unique_ptr<CameraOverlayPipeline>> make(const CameraOverlaySettings& settings, int width,
                                                                   int height, bool preferFullHD);
  // With another feed (tests).
  static NativeResult<std::unique_ptr<CameraOverlayPipeline>> make(const CameraOverlaySettings& settings, int width,
                                                                   int height, std::unique_ptr<CameraFeed> feed);

  // Draws the camera when the overlay is visible and the camera's newest picture is at most 1 s
  // old; otherwise leaves the frame as it is.
  void drawOnto(const BgraView& frame);
  // Returns whether the value changed.
  bool setVisible(bool visible);
  bool visible() const;

  CameraFeed& feed() { return *feed_; }
  const CameraOverlaySettings& settings() const { return settings_; }
  const OverlayCompositor& compositor() const { return *compositor_; }

 private:
  CameraOverlayPipeline(CameraOverlaySettings settings, std::unique_ptr<OverlayCompositor> compositor,
                        std::unique_ptr<CameraFeed> feed);

  const CameraOverlaySettings settings_;
  std::unique_ptr<OverlayCompositor> compositor_;
  std::unique_ptr<CameraFeed> feed_;
  mutable std::mutex lock_;
  bool visible_ = true;  // under lock_
};

}  // namespace kovane::native
