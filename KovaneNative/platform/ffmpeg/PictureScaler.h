#pragma once

// Draws a device's picture (packed or planar YUV, BGRX or JPEG) into part of a BGRA frame in one
// scaling pass. Keeps its decoder and scaler between pictures; one thread at a time.

#include <memory>

#include "bridge/SharedModels.h"
#include "capture/BgraBuffer.h"
#include "capture/RawPicture.h"

namespace kovane::native::ffmpeg {

class PictureScaler {
 public:
  PictureScaler();
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // Scales the `crop` part of the picture (picture pixels) onto `place` (whole pixels inside the
  // target). False when the picture cannot be read (a broken JPEG, a size that does not match).
  // The picture's bytes are followed by kRawPicturePadding readable bytes.
  bool draw(const RawPicture& picture, const Rect& crop, native::BgraView target, const Rect& place);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::ffmpeg
