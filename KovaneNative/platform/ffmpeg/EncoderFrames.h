#pragma once

// The renderer's frames as the movie writer takes them: shared as they are when the writer's
// layout is 8-bit 4:2:0 (an alpha plane left out), otherwise converted into the writer's layout
// at the same size (ProRes 4444 takes 10-bit 4:4:4 with the alpha). One thread.

#include <memory>

#include "platform/ffmpeg/MovieFrame.h"
#include "platform/ffmpeg/VideoDecoding.h"

namespace kovane::native::ffmpeg {

class EncoderFrames {
 public:
  explicit EncoderFrames(PixelLayout layout);
  ~EncoderFrames();
  EncoderFrames(const EncoderFrames&) = delete;
  EncoderFrames& operator=(const EncoderFrames&) = delete;

  // Null when memory runs out or the conversion cannot be set up.
  FramePtr frameFor(const Picture& picture);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::ffmpeg
