/*
 * Converts BGRA pictures into pooled frames of one fixed size and layout, tagged as BT.709 limited
 * range. A picture already at that size can take a direct BGRA to 4:2:0 path; others go through a
 * scaler that fits them inside the frame. The scaler and its placement are kept until the source
 * size changes, so a steady source sets them up once.
 */
#include "platform/ffmpeg/FrameConverter.h"

#include <algorithm>
#include <cstring>

#include "capture/PictureFit.h"
#include "platform/ffmpeg/BgraToYuv.h"
#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

// The context and the placement belong together: both follow from one source size and are replaced
// as a unit.
struct FrameConverter::Scaler {
  SwsPtr context;
  int sourceWidth = 0;
  int sourceHeight = 0;
  // Where the picture lands inside the frame; the rest is bars.
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

FrameConverter::FrameConverter(PixelLayout layout, int width, int height, SameSize sameSize)
    : pool_(layout, width, height), sameSize_(sameSize) {}
FrameConverter::~FrameConverter() = default;

namespace {

void fillBlack(AVFrame* frame) {
  const bool tenBit = frame->format == AV_PIX_FMT_YUV422P10LE;
  // Only 4:2:0 halves the chroma rows, rounding up: 1081 rows of luma have 541 of chroma.
  const int chromaHeight = frame->format == AV_PIX_FMT_YUV420P ? (frame->height + 1) / 2 : frame->height;
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? frame->height : chromaHeight;
    // Limited-range black: luma 16 and neutral chroma 128, four times as much in ten bits (64 and
    // 512).
    const int value = plane == 0 ? (tenBit ? 64 : 16) : (tenBit ? 512 : 128);
    for (int y = 0; y < rows; ++y) {
      std::uint8_t* row = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
      if (tenBit) {
        auto* samples = reinterpret_cast<std::uint16_t*>(row);
        // linesize counts bytes and a ten-bit sample takes two, hence the half; the row's padding
        // is filled too.
        std::fill(samples, samples + frame->linesize[plane] / 2, static_cast<std::uint16_t>(value));
      } else {
        std::memset(row, value, static_cast<std::size_t>(frame->linesize[plane]));
      }
    }
  }
}

void markBt709(AVFrame* frame) {
  frame->color_primaries = AVCOL_PRI_BT709;
  frame->color_trc = AVCOL_TRC_BT709;
  frame->colorspace = AVCOL_SPC_BT709;
  frame->color_range = AVCOL_RANGE_MPEG;
}

}  // namespace

FramePtr FrameConverter::convert(const BgraView& picture) {
  if (picture.data == nullptr || picture.width <= 0 || picture.height <= 0) return nullptr;
  const int outWidth = pool_.width();
  const int outHeight = pool_.height();
  // Even sides are required because 4:2:0 shares one chroma sample among a 2x2 block.
  if (sameSize_ == SameSize::quick && pool_.layout() == PixelLayout::yuv420p && picture.width == outWidth &&
      picture.height == outHeight && outWidth % 2 == 0 && outHeight % 2 == 0) {
    FramePtr frame = pool_.acquire();
    if (!frame) return nullptr;
    bgraToYuv420(picture.data, picture.stride, picture.width, picture.height,
                 {frame->data[0], frame->data[1], frame->data[2], frame->linesize[0], frame->linesize[1]});
    markBt709(frame.get());
    return frame;
  }
  if (!scaler_ || scaler_->sourceWidth != picture.width || scaler_->sourceHeight != picture.height) {
    // Built aside and moved in only once complete, so a failed setup leaves the earlier scaler in
    // place.
    auto scaler = std::make_unique<Scaler>();
    scaler->sourceWidth = picture.width;
    scaler->sourceHeight = picture.height;
    const auto fit = capture::fitPicture(picture.width, picture.height, outWidth, outHeight);
    scaler->width = fit.width;
    scaler->height = fit.height;
    scaler->left = fit.left;
    scaler->top = fit.top;
    const auto format = pool_.layout() == PixelLayout::yuv422p10 ? AV_PIX_FMT_YUV422P10LE
                        : pool_.layout() == PixelLayout::bgra    ? AV_PIX_FMT_BGRA
                                                                 : AV_PIX_FMT_YUV420P;
    // At an unchanged size there is nothing to interpolate between pixels, so the cheap point
    // filter is enough.
    const int flags = scaler->width == picture.width && scaler->height == picture.height ? SWS_POINT : SWS_BICUBIC;
    scaler->context.reset(sws_getContext(picture.width, picture.height, AV_PIX_FMT_BGR0, scaler->width, scaler->height,
                                         format, flags, nullptr, nullptr, nullptr));
    if (!scaler->context) return nullptr;
    if (format != AV_PIX_FMT_BGRA) {
      // Full-range RGB in (1), limited-range BT.709 out (0). Skipped for BGRA, which stays RGB.
      sws_setColorspaceDetails(scaler->context.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1,
                               sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
    }
    scaler_ = std::move(scaler);
  }
  FramePtr frame = pool_.acquire();
  if (!frame) return nullptr;
  const bool bars = scaler_->width != outWidth || scaler_->height != outHeight;
  // Must come before scaling, which writes only the picture's rectangle and leaves the bars as
  // they are.
  if (bars) fillBlack(frame.get());
  std::uint8_t* planes[4] = {};
  const bool subsampledRows = frame->format == AV_PIX_FMT_YUV420P;
  const int bytesPerSample = frame->format == AV_PIX_FMT_YUV422P10LE ? 2 : 1;
  // Moves each plane's start to the picture's corner. With left 240 and top 60, 4:2:0 luma starts
  // at byte 240 of row 60 and chroma at byte 120 of row 30; ten-bit 4:2:2 uses bytes 480 and 240,
  // both in row 60.
  for (int plane = 0; plane < 3 && frame->data[plane] != nullptr; ++plane) {
    const bool chroma = plane > 0 && frame->format != AV_PIX_FMT_BGRA;
    const int x =
        (chroma ? scaler_->left / 2 : scaler_->left) * (frame->format == AV_PIX_FMT_BGRA ? 4 : bytesPerSample);
    const int y = chroma && subsampledRows ? scaler_->top / 2 : scaler_->top;
    planes[plane] = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane] + x;
  }
  const std::uint8_t* source[4] = {picture.data, nullptr, nullptr, nullptr};
  const int sourceStride[4] = {picture.stride, 0, 0, 0};
  // The frame's full linesize is passed with the shifted planes, so each row steps over the bars
  // at its sides.
  sws_scale(scaler_->context.get(), source, sourceStride, 0, picture.height, planes, frame->linesize);
  markBt709(frame.get());
  return frame;
}

// A null frame or one in another format comes back unchanged. Otherwise the view borrows the
// frame's pixels, which the by-value parameter keeps alive until convert returns.
FramePtr FrameConverter::toEncoderLayout(FramePtr frame) {
  if (!frame || (frame->format != AV_PIX_FMT_BGRA && frame->format != AV_PIX_FMT_BGR0)) return frame;
  return convert({frame->data[0], frame->linesize[0], frame->width, frame->height});
}

}  // namespace kovane::native::ffmpeg
