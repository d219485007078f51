// PNG through libpng's simplified API, which handles every colour type and bit depth.
#include "platform/image/Codecs.h"

#include <png.h>

#include <cstring>
#include <memory>

namespace kovane::native::image {
namespace {

struct ImageFree {
  void operator()(png_image* image) const { png_image_free(image); }
};

}  // namespace

NativeResult<std::vector<std::uint8_t>> encodePng(const PixelView& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixels.width);
  image.height = static_cast<png_uint_32>(pixels.height);
  // Screens compress well even at zlib's fastest settings; a screenshot is written while the user waits.
  image.flags = PNG_IMAGE_FLAG_FAST;

  std::vector<std::uint8_t> packed;
  const std::uint8_t* rows = pixels.data;
  std::size_t stride = pixels.stride;
  switch (pixels.format) {
    case PixelFormat::bgra: image.format = PNG_FORMAT_BGRA; break;
    case PixelFormat::rgb: image.format = PNG_FORMAT_RGB; break;
    case PixelFormat::bgrx: {
      // The fourth byte is not alpha: drop it rather than write a picture that may be transparent.
      image.format = PNG_FORMAT_BGR;
      const std::size_t w = static_cast<std::size_t>(pixels.width);
      packed.resize(w * 3 * static_cast<std::size_t>(pixels.height));
      for (int y = 0; y < pixels.height; ++y) {
        const std::uint8_t* in = pixels.data + static_cast<std::size_t>(y) * pixels.stride;
        std::uint8_t* out = packed.data() + static_cast<std::size_t>(y) * w * 3;
        for (std::size_t x = 0; x < w; ++x) {
          out[x * 3] = in[x * 4];
          out[x * 3 + 1] = in[x * 4 + 1];
          out[x * 3 + 2] = in[x * 4 + 2];
        }
      }
      rows = packed.data();
      stride = w * 3;
      break;
    }
  }

  // One pass into a buffer of the largest size the picture can take (asking for the size first
  // would compress the picture twice).
  const auto rowStride = static_cast<png_int_32>(stride);
  std::vector<std::uint8_t> out(PNG_IMAGE_PNG_SIZE_MAX(image));
  png_alloc_size_t size = out.size();
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rows, rowStride, nullptr) || size == 0) {
    png_image_free(&image);
    return fail(ErrorCode::ioError, "Could not create image file");
  }
  out.resize(size);
  return out;
}

NativeResult<RgbImage> decodePng(std::span<const std::uint8_t> bytes) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::unique_ptr<png_image, ImageFree> owner(&image);
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return fail(ErrorCode::ioError, "The image could not be read");
  }
  if (auto size = checkDeclaredSize(image.width, image.height); !size) return std::unexpected(size.error());
  image.format = PNG_FORMAT_RGB;
  RgbImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  const png_color white{255, 255, 255};
  if (!png_image_finish_read(&image, &white, out.pixels.data(), 0, nullptr)) {
    return fail(ErrorCode::ioError, "The image could not be read");
  }
  return out;
}

}  // namespace kovane::native::image
