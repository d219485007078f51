#pragma once

// Turns BGRA pictures of any size into the encoder's YUV layout at the movie's size, in one
// libswscale pass: scaled to fit with the aspect ratio kept (black bars fill the rest), BT.709
// coefficients, limited range. Owned by one thread; its pool serves any thread.
// A converter that is told so converts BGRA pictures of the movie's own size into 4:2:0 with a
// quicker pass of its own (BgraToYuv.h), which takes each chroma sample from its 2x2 pixels.

#include <cstdint>
#include <memory>

#include "bridge/NativeError.h"
#include "platform/ffmpeg/MovieFrame.h"

namespace kovane::native::ffmpeg {

class FrameConverter {
 public:
  enum class SameSize { general, quick };
  FrameConverter(PixelLayout layout, int width, int height, SameSize sameSize = SameSize::general);
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // A pooled frame holding the picture; null when no frame or scaler could be made.
  FramePtr convert(const BgraView& picture);
  // A BGRA frame converted as above (the frame itself is let go); any other frame as it is.
  FramePtr toEncoderLayout(FramePtr frame);
  // Where a used frame goes back to.
  FramePool& pool() { return pool_; }

 private:
  struct Scaler;
  FramePool pool_;
  SameSize sameSize_;
  std::unique_ptr<Scaler> scaler_;
};

}  // namespace kovane::native::ffmpeg
