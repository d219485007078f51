#pragma once

// BGRA frames of one size whose pixels come from a pool and go back to it when the last
// reference to them is dropped, on whichever thread drops it. A writer that makes a frame on one
// thread and lets go of it on another reuses a few buffers this way, instead of leaving holes in
// the heap that the smaller things it keeps longer settle into.

#include <memory>

#include "platform/ffmpeg/MovieFrame.h"

namespace kovane::native::ffmpeg {

class BgraFramePool {
 public:
  BgraFramePool(int width, int height);
  ~BgraFramePool();  // frames still out keep their pixels until they are freed
  BgraFramePool(const BgraFramePool&) = delete;
  BgraFramePool& operator=(const BgraFramePool&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  // Null when memory runs out.
  FramePtr get();

 private:
  struct State;
  std::unique_ptr<State> state_;
  int width_;
  int height_;
};

}  // namespace kovane::native::ffmpeg
