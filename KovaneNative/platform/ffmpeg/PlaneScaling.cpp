/*
 * Scales one 8-bit plane through a libswscale context that is built the first time a thread meets
 * a pair of sizes and kept for that thread's later calls.
 */
#include "platform/ffmpeg/PlaneScaling.h"

#include <array>
#include <map>
#include <memory>

extern "C" {
#include <libswscale/swscale.h>
}

namespace kovane::native::ffmpeg {
namespace {

struct ScalerFree {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

}  // namespace

bool scalePlane(const std::uint8_t* source, int width, int height, int stride, std::uint8_t* target, int targetWidth,
                int targetHeight, int targetStride) {
  if (source == nullptr || target == nullptr || width <= 0 || height <= 0 || targetWidth <= 0 || targetHeight <= 0) {
    return false;
  }
  // A blurred frame scales a few planes of a few sizes, over and over.
  thread_local std::map<std::array<int, 4>, std::unique_ptr<SwsContext, ScalerFree>> scalers;
  // Sizes not seen before add an empty entry here. If making the context fails, the entry stays
  // null and the next call with those sizes tries again.
  auto& scaler = scalers[{width, height, targetWidth, targetHeight}];
  if (!scaler) {
    // The widths alone choose the filter: 200x100 to 100x300 takes the area filter although the
    // height grows.
    const int filter = targetWidth < width ? SWS_AREA : SWS_BILINEAR;
    scaler.reset(sws_getContext(width, height, AV_PIX_FMT_GRAY8, targetWidth, targetHeight, AV_PIX_FMT_GRAY8, filter,
                                nullptr, nullptr, nullptr));
    if (!scaler) return false;
  }
  const std::uint8_t* src[4] = {source};
  const int srcStride[4] = {stride};
  std::uint8_t* dst[4] = {target};
  const int dstStride[4] = {targetStride};
  return sws_scale(scaler.get(), src, srcStride, 0, height, dst, dstStride) > 0;
}

}  // namespace kovane::native::ffmpeg
