#pragma once

// BGRA frames kept losslessly compressed (zstd at its fastest level) for a writer that needs every
// frame of a clip twice: a minute of screen at a GIF's size is about 2 GB as it is and tens of
// megabytes packed. A packer belongs to one thread; packed frames are read-only and shared.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ffmpeg/MovieFrame.h"

namespace kovane::native::ffmpeg {

class PackedFrame {
 public:
  PackedFrame(std::vector<std::uint8_t> bytes, int width, int height)
      : bytes_(std::move(bytes)), width_(width), height_(height) {}
  std::size_t size() const { return bytes_.size(); }

 private:
  friend class FramePacker;
  std::vector<std::uint8_t> bytes_;
  int width_;
  int height_;
};

class FramePacker {
 public:
  FramePacker();
  ~FramePacker();
  FramePacker(const FramePacker&) = delete;
  FramePacker& operator=(const FramePacker&) = delete;

  // Null when memory runs out.
  std::shared_ptr<const PackedFrame> pack(const AVFrame* bgra);
  // The frame as it was packed; null when memory runs out or the bytes are damaged.
  FramePtr unpack(const PackedFrame& packed);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kovane::native::ffmpeg
