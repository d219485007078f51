#pragma once

// The picture type that the capture engine and the renderer hand to the movie writer: an owned
// FFmpeg frame (BGRA, or the encoder's own YUV layout), and a small pool that reuses them. This
// header does not include FFmpeg.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct AVFrame;

namespace kovane::native::ffmpeg {

struct FrameFree {
  void operator()(AVFrame* frame) const;
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// The pixel layouts pictures travel in.
enum class PixelLayout {
  bgra,        // 8-bit BGRA, one plane
  yuv420p,     // 8-bit 4:2:0, three planes (H.264 and HEVC)
  yuv422p10,   // 10-bit 4:2:2, three planes (ProRes 422)
  yuva444p10,  // 10-bit 4:4:4 with alpha, four planes (ProRes 4444)
};

// A new frame of that layout and size with its buffers; null when out of memory.
FramePtr allocateFrame(PixelLayout layout, int width, int height);

// BGRA pixels somebody else owns; the alpha byte may be undefined.
struct BgraView {
  const std::uint8_t* data = nullptr;
  int stride = 0;
  int width = 0;
  int height = 0;
};

// The picture as a frame for a later stage: it shares the pixels, which `hold` keeps valid for as
// long as the frame lives, or copies them when there is no hold. Null when out of memory.
FramePtr bgraFrame(const BgraView& picture, std::shared_ptr<const void> hold);

// Frames of one layout and size, handed out again once returned. Any thread.
class FramePool {
 public:
  FramePool(PixelLayout layout, int width, int height);
  // A frame whose buffers nobody else holds (a fresh one when none such is free); null when out of
  // memory.
  FramePtr acquire();
  void release(FramePtr frame);

  PixelLayout layout() const { return layout_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  PixelLayout layout_;
  int width_;
  int height_;
  std::mutex lock_;
  std::vector<FramePtr> free_;
};

// Raw access for code that fills frames without including FFmpeg.
std::uint8_t* planeData(AVFrame* frame, int plane);
int planeStride(AVFrame* frame, int plane);
int frameWidth(const AVFrame* frame);
int frameHeight(const AVFrame* frame);

}  // namespace kovane::native::ffmpeg
