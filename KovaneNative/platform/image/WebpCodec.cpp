// WebP through libwebp (stills) and its demuxer (the first frame of an animation, as a GIF gives).
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "platform/image/Codecs.h"

namespace kovane::native::image {
namespace {

struct AnimDecoderDelete {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

std::unexpected<NativeError> notReadable() {
  return fail(ErrorCode::ioError, "The image could not be read");
}

NativeResult<DrawnImage> firstFrame(std::span<const std::uint8_t> bytes) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return notReadable();
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{bytes.data(), bytes.size()};
  // The demuxer behind it takes only a whole file: one cut short gives no decoder.
  std::unique_ptr<WebPAnimDecoder, AnimDecoderDelete> decoder(WebPAnimDecoderNew(&data, &options));
  WebPAnimInfo info;
  if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) return notReadable();
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || canvas == nullptr) return notReadable();
  DrawnImage out{static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), true, {}};
  out.pixels.assign(canvas, canvas + static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) * 4);
  return out;
}

}  // namespace

bool isWebp(std::span<const std::uint8_t> head) {
  return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

NativeResult<DrawnImage> decodeWebp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return notReadable();
  // For an animation these are the sides of its canvas, which the decoder allocates at once.
  if (auto size = checkDeclaredSize(features.width, features.height); !size) return std::unexpected(size.error());
  if (features.width <= 0 || features.height <= 0) return notReadable();
  if (features.has_animation) return firstFrame(bytes);
  DrawnImage out{features.width, features.height, features.has_alpha != 0, {}};
  const int channels = out.alpha ? 4 : 3;
  const int stride = out.width * channels;
  out.pixels.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(out.height));
  // A file cut short fails here: the decoder does not hand out rows it never reached.
  const std::uint8_t* decoded =
      out.alpha ? WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.pixels.data(), out.pixels.size(), stride)
                : WebPDecodeRGBInto(bytes.data(), bytes.size(), out.pixels.data(), out.pixels.size(), stride);
  if (decoded == nullptr) return notReadable();
  return out;
}

}  // namespace kovane::native::image
