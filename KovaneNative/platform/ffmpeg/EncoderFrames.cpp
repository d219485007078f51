/*
 * Hands a rendered picture to the encoder either as a new reference to the same buffers or as a
 * converted copy. The layout fixed at construction decides which, and the scaler is kept between
 * calls for the converted case.
 */
#include "platform/ffmpeg/EncoderFrames.h"

#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

struct EncoderFrames::State {
  PixelLayout layout;
  SwsPtr scaler;
};

EncoderFrames::EncoderFrames(PixelLayout layout) : state_(std::make_unique<State>()) {
  state_->layout = layout;
}

EncoderFrames::~EncoderFrames() = default;

FramePtr EncoderFrames::frameFor(const Picture& picture) {
  const AVFrame* source = picture.frame();
  if (state_->layout == PixelLayout::yuv420p) {
    FramePtr frame(av_frame_alloc());
    if (!frame || av_frame_ref(frame.get(), source) < 0) return nullptr;
    if (frame->format == AV_PIX_FMT_YUVA420P) {
      // The first three planes of 4:2:0 with alpha are laid out as those of 4:2:0 without.
      frame->format = AV_PIX_FMT_YUV420P;
      // Hides the alpha plane from this frame only; the source keeps its own pointers.
      frame->data[3] = nullptr;
      frame->linesize[3] = 0;
    }
    return frame;
  }
  FramePtr frame = allocateFrame(state_->layout, source->width, source->height);
  if (!frame) return nullptr;
  const auto from = static_cast<AVPixelFormat>(source->format);
  const auto to = static_cast<AVPixelFormat>(frame->format);
  // The cached call either returns the old context or frees it and makes another, so ownership is
  // released first to avoid freeing it twice.
  state_->scaler.reset(sws_getCachedContext(state_->scaler.release(), source->width, source->height, from,
                                            source->width, source->height, to, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                                            nullptr, nullptr));
  if (!state_->scaler) return nullptr;
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // Same matrix and limited range on both sides, so only the sample layout and depth change.
  sws_setColorspaceDetails(state_->scaler.get(), bt709, 0, bt709, 0, 0, 1 << 16, 1 << 16);
  sws_scale(state_->scaler.get(), source->data, source->linesize, 0, source->height, frame->data, frame->linesize);
  frame->colorspace = AVCOL_SPC_BT709;
  frame->color_primaries = AVCOL_PRI_BT709;
  frame->color_trc = AVCOL_TRC_BT709;
  frame->color_range = AVCOL_RANGE_MPEG;
  return frame;
}

}  // namespace kovane::native::ffmpeg
