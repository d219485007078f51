// Feeds arbitrary bytes to the reader of capture device pictures as each of its formats (packed
// and planar YUV, BGRX, JPEG) with sizes and row strides taken from the input: every picture must
// be drawn or refused, never read past its bytes, crash or hang.
#include <cstdint>
#include <vector>

#include "platform/ffmpeg/PictureScaler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kovane::native;
  if (size < 7) return 0;
  const auto format = static_cast<RawPictureFormat>(data[0] % 4);
  const int width = 1 + ((data[1] | data[2] << 8) % 5000);
  const int height = 1 + ((data[3] | data[4] << 8) % 5000);
  const int stride = data[5] % 2 == 0 ? 0 : width * (data[6] % 5);
  // As a device or a kept copy hands a picture on: followed by the readers' padding.
  std::vector<std::uint8_t> bytes(data + 7, data + size);
  bytes.resize(bytes.size() + kRawPicturePadding);
  const RawPicture picture{format, bytes.data(), size - 7,
                           width,  height,       format == RawPictureFormat::mjpeg ? 0 : stride};
  static ffmpeg::PictureScaler scaler;
  static std::vector<std::uint8_t> target(64u * 48 * 4);
  scaler.draw(picture, {0, 0, double(width), double(height)}, {target.data(), 64, 48, 64 * 4}, {0, 0, 64, 48});
  return 0;
}
