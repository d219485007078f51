#pragma once

// Turns the pictures of a camera or capture device into frames of the recording's size: filled
// (cut to the frame's shape) or fitted (whole, with black bars). Runs on the feed's thread, one
// picture at a time.

#include <memory>

#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"
#include "capture/BgraBuffer.h"
#include "capture/RawPicture.h"

namespace kovane::native {

namespace ffmpeg {
class PictureScaler;
}

// Which part of a picture is shown (crop, picture pixels) and where it lands in the frame (place).
// A picture with an odd side is cut to the even size below it first, as the recording's own size
// is rounded down, so a picture one pixel larger than the frame is cut to it, not scaled.
struct FramePlacement {
  Rect crop;
  Rect place;
  friend bool operator==(const FramePlacement&, const FramePlacement&) = default;
};
FramePlacement placePicture(int pictureWidth, int pictureHeight, int frameWidth, int frameHeight, bool fit);

class CameraFrameRenderer {
 public:
  // EncoderInitializationFailed "Could not allocate frame buffers for the camera (<status>)".
  static NativeResult<std::unique_ptr<CameraFrameRenderer>> make(int width, int height, bool fit);
  ~CameraFrameRenderer();

  // A frame of the recording's size from the pool, or none when no buffer is free or the picture
  // cannot be read.
  std::shared_ptr<BgraBuffer> render(const RawPicture& picture);

 private:
  CameraFrameRenderer(int width, int height, bool fit, std::unique_ptr<BgraBufferPool> pool);

  const int width_;
  const int height_;
  const bool fit_;
  std::unique_ptr<BgraBufferPool> pool_;
  std::unique_ptr<ffmpeg::PictureScaler> scaler_;
};

}  // namespace kovane::native
