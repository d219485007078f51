#include "platform/draw/PictureLoading.h"

#include <algorithm>
#include <cmath>

#include "platform/draw/PixbufFile.h"
#include "render/BoxBlur.h"
#include "render/FrameLayout.h"

namespace kovane::native::draw {

NativeResult<ArgbPicture> loadDownsampledPicture(const std::filesystem::path& path, bool fullSize, FrameImageFit fit,
                                                 double targetWidth, double targetHeight) {
  const PictureSizing sizing = [&](int width, int height) {
    int maxPixel = 8192;
    if (!fullSize) {
      // A quarter turn stored in the EXIF data swaps the sides the picture is shown with; the
      // stored sides are given here, so only the longer side matters.
      maxPixel = render::thumbnailMaxPixelSize(fit, width, height, targetWidth, targetHeight);
    }
    const double longer = std::max(width, height);
    if (longer <= maxPixel) return PixelSize{width, height};
    const double scale = maxPixel / longer;
    return PixelSize{std::max(1, static_cast<int>(std::lround(width * scale))),
                     std::max(1, static_cast<int>(std::lround(height * scale)))};
  };
  auto upright = readPicture(path, sizing);
  if (!upright) return std::unexpected(upright.error());

  ArgbPicture out;
  out.width = gdk_pixbuf_get_width(upright->get());
  out.height = gdk_pixbuf_get_height(upright->get());
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  const int channels = gdk_pixbuf_get_n_channels(upright->get());
  const bool alpha = gdk_pixbuf_get_has_alpha(upright->get());
  const int stride = gdk_pixbuf_get_rowstride(upright->get());
  const guchar* data = gdk_pixbuf_read_pixels(upright->get());
  for (int y = 0; y < out.height; ++y) {
    const guchar* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < out.width; ++x) {
      const guchar* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      const unsigned a = alpha ? p[3] : 255;
      auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
      out.pixels[static_cast<std::size_t>(y) * out.width + x] =
          (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  return out;
}

void blurArgb(std::uint32_t* pixels, int width, int height, double sigma) {
  if (!(sigma > 0) || width <= 0 || height <= 0) return;
  std::vector<float> channel(static_cast<std::size_t>(width) * height);
  for (int shift = 0; shift < 32; shift += 8) {
    for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = static_cast<float>((pixels[i] >> shift) & 0xff);
    render::blurChannel(channel, width, height, sigma);
    for (std::size_t i = 0; i < channel.size(); ++i) {
      const auto v = static_cast<std::uint32_t>(std::clamp(channel[i] + 0.5f, 0.0f, 255.0f));
      pixels[i] = (pixels[i] & ~(0xffu << shift)) | (v << shift);
    }
  }
}

}  // namespace kovane::native::draw
