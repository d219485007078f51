/*
 * Makes, wraps and recycles the FFmpeg frames that carry pictures between stages. A frame either
 * owns freshly allocated buffers or borrows pixels through a reference-counted hold that its
 * buffer releases. The pool takes back frames of its own size and format, and checks on the way
 * out that nobody else still refers to their buffers.
 */
#include "platform/ffmpeg/MovieFrame.h"

#include "platform/ffmpeg/Handles.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace kovane::native::ffmpeg {
namespace {

AVPixelFormat formatOf(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::bgra: return AV_PIX_FMT_BGRA;
    case PixelLayout::yuv420p: return AV_PIX_FMT_YUV420P;
    case PixelLayout::yuv422p10: return AV_PIX_FMT_YUV422P10LE;
    case PixelLayout::yuva444p10: return AV_PIX_FMT_YUVA444P10LE;
  }
  return AV_PIX_FMT_YUV420P;
}

}  // namespace

void FrameFree::operator()(AVFrame* frame) const {
  av_frame_free(&frame);
}

FramePtr allocateFrame(PixelLayout layout, int width, int height) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = formatOf(layout);
  frame->width = width;
  frame->height = height;
  // Alignment 0 lets FFmpeg choose, so a row may be longer than its pixels; go by linesize, not
  // width.
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  return frame;
}

FramePtr bgraFrame(const BgraView& picture, std::shared_ptr<const void> hold) {
  if (picture.data == nullptr || picture.width <= 0 || picture.height <= 0) return nullptr;
  if (!hold) {
    FramePtr copy = allocateFrame(PixelLayout::bgra, picture.width, picture.height);
    if (!copy) return nullptr;
    // Copies row by row because the two strides may differ: at width 100 each row moves 400 bytes,
    // whatever padding follows.
    av_image_copy_plane(copy->data[0], copy->linesize[0], picture.data, picture.stride, picture.width * 4,
                        picture.height);
    return copy;
  }
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  // The buffer's owner is a heap copy of the hold; freeing the buffer lets go of the pixels.
  auto* owner = new std::shared_ptr<const void>(std::move(hold));
  // Read-only, so FFmpeg's writability check fails and code that wants to change the picture must
  // copy it first.
  frame->buf[0] = av_buffer_create(
      const_cast<std::uint8_t*>(picture.data), static_cast<std::size_t>(picture.stride) * picture.height,
      [](void* opaque, std::uint8_t*) { delete static_cast<std::shared_ptr<const void>*>(opaque); }, owner,
      AV_BUFFER_FLAG_READONLY);
  if (!frame->buf[0]) {
    // A failed av_buffer_create does not run the free callback, so the hold is released here.
    delete owner;
    return nullptr;
  }
  frame->data[0] = const_cast<std::uint8_t*>(picture.data);
  frame->linesize[0] = picture.stride;
  // BGR0 tells later stages to ignore the fourth byte, which may be undefined.
  frame->format = AV_PIX_FMT_BGR0;
  frame->width = picture.width;
  frame->height = picture.height;
  return frame;
}

FramePool::FramePool(PixelLayout layout, int width, int height) : layout_(layout), width_(width), height_(height) {}

FramePtr FramePool::acquire() {
  {
    // The lock covers only the free list; a new frame is allocated after it is released.
    std::lock_guard guard(lock_);
    while (!free_.empty()) {
      FramePtr frame = std::move(free_.back());
      free_.pop_back();
      // An encoder may still hold the buffers of a frame it was given; such a frame is dropped.
      if (av_frame_is_writable(frame.get()) != 0) return frame;
    }
  }
  return allocateFrame(layout_, width_, height_);
}

void FramePool::release(FramePtr frame) {
  // A frame that doesn't fit is freed on return, since the parameter owns it.
  if (!frame || frame->width != width_ || frame->height != height_ || frame->format != formatOf(layout_)) return;
  // Clears the last use's time and picture type, so a forced key frame doesn't force another when
  // reused.
  frame->pts = AV_NOPTS_VALUE;
  frame->pict_type = AV_PICTURE_TYPE_NONE;
  std::lock_guard guard(lock_);
  free_.push_back(std::move(frame));
}

std::uint8_t* planeData(AVFrame* frame, int plane) {
  return frame->data[plane];
}
int planeStride(AVFrame* frame, int plane) {
  return frame->linesize[plane];
}
int frameWidth(const AVFrame* frame) {
  return frame->width;
}
int frameHeight(const AVFrame* frame) {
  return frame->height;
}

}  // namespace kovane::native::ffmpeg
