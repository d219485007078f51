/*
 * Scales packed RGB or planar 4:2:0 pictures down to tightly packed RGB24 with swscale's area
 * averaging. Both entry points refuse unusable input with nullopt, work out the target size,
 * borrow the calling thread's cached scaler and convert into a fresh buffer. They share that one
 * scaler, so a thread that switches source format or size rebuilds it.
 */
#include "platform/ffmpeg/ShrinkToRgb.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/ffmpeg/ImageScale.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace kovane::native::ffmpeg {
namespace {

struct ScalerFree {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// One scaler per thread, reused while the sizes and formats stay the same.
SwsContext* threadScaler(int w, int h, AVPixelFormat from, int ow, int oh) {
  thread_local std::unique_ptr<SwsContext, ScalerFree> scaler;
  // The pointer gives up ownership first because sws_getCachedContext either returns the same
  // context or frees it and makes another; keeping it here would free the old one twice.
  SwsContext* next =
      sws_getCachedContext(scaler.release(), w, h, from, ow, oh, AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr);
  scaler.reset(next);
  return next;
}

std::pair<int, int> shrunkSize(int width, int height, int maxSide) {
  // With maxSide 512, 1920x1080 becomes 512x288, and 4000x2 becomes 512x1 because a side that
  // rounds to 0 is held at 1.
  const double scale = std::min(1.0, static_cast<double>(maxSide) / std::max(width, height));
  return {std::max(1, static_cast<int>(std::lround(width * scale))),
          std::max(1, static_cast<int>(std::lround(height * scale)))};
}

}  // namespace

std::optional<image::RgbImage> shrinkRgb(const std::uint8_t* rgb, int width, int height, int stride, int maxSide) {
  if (rgb == nullptr || width <= 0 || height <= 0 || maxSide <= 0) return std::nullopt;
  const auto [ow, oh] = shrunkSize(width, height, maxSide);
  SwsContext* scaler = threadScaler(width, height, AV_PIX_FMT_RGB24, ow, oh);
  if (scaler == nullptr) return std::nullopt;
  image::RgbImage out{ow, oh, std::vector<std::uint8_t>(static_cast<std::size_t>(ow) * oh * 3 + kScaleSlack)};
  const std::uint8_t* src[4] = {rgb};
  const int srcStride[4] = {stride};
  std::uint8_t* dst[4] = {out.pixels.data()};
  const int dstStride[4] = {ow * 3};
  if (sws_scale(scaler, src, srcStride, 0, height, dst, dstStride) <= 0) return std::nullopt;
  // Drops the extra room given to the conversion, leaving exactly ow * oh * 3 bytes.
  out.pixels.resize(out.pixels.size() - kScaleSlack);
  return out;
}

std::optional<image::RgbImage> shrinkYuvToRgb(const render::YuvImage& picture, int maxSide) {
  if (picture.planes[0] == nullptr || picture.width <= 0 || picture.height <= 0 || maxSide <= 0) return std::nullopt;
  const auto [ow, oh] = shrunkSize(picture.width, picture.height, maxSide);
  SwsContext* scaler = threadScaler(picture.width, picture.height, AV_PIX_FMT_YUV420P, ow, oh);
  if (scaler == nullptr) return std::nullopt;
  const int* matrix = sws_getCoefficients(picture.matrix == render::YuvMatrix::bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
  // Set on each call because the cache matches sizes, formats and flags but not colour details, so
  // the scaler may still hold the previous picture's matrix or range.
  sws_setColorspaceDetails(scaler, matrix, picture.fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT), 1, 0,
                           1 << 16, 1 << 16);
  image::RgbImage out{ow, oh, std::vector<std::uint8_t>(static_cast<std::size_t>(ow) * oh * 3 + kScaleSlack)};
  const std::uint8_t* src[4] = {picture.planes[0], picture.planes[1], picture.planes[2]};
  const int srcStride[4] = {picture.strides[0], picture.strides[1], picture.strides[2]};
  std::uint8_t* dst[4] = {out.pixels.data()};
  const int dstStride[4] = {ow * 3};
  if (sws_scale(scaler, src, srcStride, 0, picture.height, dst, dstStride) <= 0) return std::nullopt;
  out.pixels.resize(out.pixels.size() - kScaleSlack);
  return out;
}

}  // namespace kovane::native::ffmpeg
