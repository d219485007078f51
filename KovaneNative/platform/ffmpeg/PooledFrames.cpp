/*
 * Wraps pooled pixel buffers in fresh AVFrames of one fixed size. The constructor works out the
 * stride and buffer size once, and get() fills in each frame from them; without a pool it hands
 * out an ordinarily allocated frame instead.
 */
#include "platform/ffmpeg/PooledFrames.h"

#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

struct BgraFramePool::State {
  // Bytes per row, rounded up to a multiple of 64: a width of 100 needs 400 and gets 448.
  int stride = 0;
  AVBufferPool* buffers = nullptr;
};

BgraFramePool::BgraFramePool(int width, int height)
    : state_(std::make_unique<State>()), width_(width), height_(height) {
  if (width <= 0 || height <= 0) return;
  // Rows on 64-byte boundaries, as av_frame_get_buffer makes them for the SIMD code, and the
  // same slack past the last row.
  state_->stride = (width * 4 + 63) & ~63;
  state_->buffers = av_buffer_pool_init(
      static_cast<std::size_t>(state_->stride) * static_cast<std::size_t>(height) + 64 + 16, av_buffer_alloc);
}

BgraFramePool::~BgraFramePool() {
  // FFmpeg frees the pool itself only after the last buffer still out comes back.
  av_buffer_pool_uninit(&state_->buffers);
}

FramePtr BgraFramePool::get() {
  if (state_->buffers == nullptr) return allocateFrame(PixelLayout::bgra, width_, height_);
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->buf[0] = av_buffer_pool_get(state_->buffers);
  if (frame->buf[0] == nullptr) return nullptr;
  frame->data[0] = frame->buf[0]->data;
  frame->linesize[0] = state_->stride;
  frame->extended_data = frame->data;
  frame->format = AV_PIX_FMT_BGRA;
  frame->width = width_;
  frame->height = height_;
  return frame;
}

}  // namespace kovane::native::ffmpeg
