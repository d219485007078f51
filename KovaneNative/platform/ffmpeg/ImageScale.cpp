/*
 * Resizes one BGRA picture per call through a libswscale context made for that call and freed on
 * return, so calls share no state.
 */
#include "platform/ffmpeg/ImageScale.h"

#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

NativeResult<std::vector<std::uint8_t>> scaleBgra(const std::uint8_t* pixels, int width, int height, int stride,
                                                  int outWidth, int outHeight) {
  if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) {
    return fail(ErrorCode::internal, "The picture could not be resized");
  }
  // The widths alone choose the filter: 1920 to 600 averages areas, while an equal or larger width
  // takes bicubic even if the height shrinks.
  const int flags = outWidth < width ? SWS_AREA : SWS_BICUBIC;
  SwsPtr context(sws_getContext(width, height, AV_PIX_FMT_BGRA, outWidth, outHeight, AV_PIX_FMT_BGRA, flags, nullptr,
                                nullptr, nullptr));
  if (!context) return fail(ErrorCode::internal, "The picture could not be resized");
  // Widened before multiplying, so the byte count is not computed in int.
  const std::size_t size = static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 4;
  std::vector<std::uint8_t> out(size + kScaleSlack);
  const std::uint8_t* source[4] = {pixels, nullptr, nullptr, nullptr};
  const int sourceStride[4] = {stride, 0, 0, 0};
  std::uint8_t* target[4] = {out.data(), nullptr, nullptr, nullptr};
  const int targetStride[4] = {outWidth * 4, 0, 0, 0};
  sws_scale(context.get(), source, sourceStride, 0, height, target, targetStride);
  // For 600 x 338 this leaves 811200 bytes of the 811264 allocated, without moving the pixels.
  out.resize(size);
  return out;
}

}  // namespace kovane::native::ffmpeg
