/*
 * Loads picture files, reduced while they are read, as premultiplied ARGB for Cairo or as PNG
 * bytes, and blurs ARGB pixels in place. Both loaders hand `readPicture` a sizing function based
 * on `limitLongerSide`, return its error unchanged, and convert the resulting pixbuf, whose alpha
 * is straight.
 */
#include "platform/draw/PictureLoading.h"

#include <algorithm>
#include <cmath>

#include "platform/draw/PixbufFile.h"
#include "platform/image/ImageCodec.h"
#include "render/BoxBlur.h"
#include "render/FrameLayout.h"

namespace kovane::native::draw {
namespace {

// The sides with the longer one at most `maxPixel`. A quarter turn stored in the EXIF data swaps
// the sides the picture is shown with; the stored sides are given here, so only the longer side
// matters.
PixelSize limitLongerSide(int width, int height, int maxPixel) {
  const double longer = std::max(width, height);
  if (longer <= maxPixel) return PixelSize{width, height};
  // 4000x3000 with a limit of 1000 scales by 0.25 to 1000x750. For 10000x3 the short side would
  // round to 0, so it is held at 1. Pictures already within the limit are never enlarged.
  const double scale = maxPixel / longer;
  return PixelSize{std::max(1, static_cast<int>(std::lround(width * scale))),
                   std::max(1, static_cast<int>(std::lround(height * scale)))};
}

}  // namespace

NativeResult<ArgbPicture> loadDownsampledPicture(const std::filesystem::path& path, bool fullSize, FrameImageFit fit,
                                                 double targetWidth, double targetHeight) {
  // The limit can depend on the picture's own size, which is known only once reading has begun,
  // hence a function. It captures the arguments by reference and must not outlive this call.
  const PictureSizing sizing = [&](int width, int height) {
    const int maxPixel = fullSize ? 8192 : render::thumbnailMaxPixelSize(fit, width, height, targetWidth, targetHeight);
    return limitLongerSide(width, height, maxPixel);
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
    // Rows are found by the pixbuf's stride, which can be longer than width times channels.
    const guchar* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < out.width; ++x) {
      const guchar* p = row + static_cast<std::ptrdiff_t>(x) * channels;
      const unsigned a = alpha ? p[3] : 255;
      // Premultiplies with rounding: 200 at alpha 128 becomes 100, and alpha 255 leaves the value
      // as it was. Cairo's ARGB32 needs colours no greater than their alpha.
      auto pre = [a](unsigned c) { return (c * a + 127) / 255; };
      out.pixels[static_cast<std::size_t>(y) * out.width + x] =
          (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  return out;
}

NativeResult<PngPicture> loadPictureAsPng(const std::filesystem::path& path, int maxSide) {
  PictureSizing sizing;
  // A `maxSide` of 0 or less leaves the sizing function empty, so no limit is set here.
  if (maxSide > 0) sizing = [maxSide](int width, int height) { return limitLongerSide(width, height, maxSide); };
  auto upright = readPicture(path, sizing);
  if (!upright) return std::unexpected(upright.error());
  GdkPixbuf* picture = upright->get();
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const bool alpha = gdk_pixbuf_get_has_alpha(picture);
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(picture));
  const guchar* data = gdk_pixbuf_read_pixels(picture);
  NativeResult<std::vector<std::uint8_t>> png;
  // Plain RGB rows go to the encoder as they are, stride included, without a copy.
  if (!alpha && channels == 3) {
    png = image::encode({data, width, height, stride, image::PixelFormat::rgb}, image::ImageKind::png);
  } else {
    // The codec keeps alpha from BGRA rows; the pixbuf's are RGBA, straight as PNG wants them.
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      const guchar* row = data + static_cast<std::size_t>(y) * stride;
      std::uint8_t* out = &bgra[static_cast<std::size_t>(y) * width * 4];
      for (int x = 0; x < width; ++x, row += channels, out += 4) {
        out[0] = row[2];
        out[1] = row[1];
        out[2] = row[0];
        out[3] = alpha ? row[3] : 255;
      }
    }
    png = image::encode({bgra.data(), width, height, static_cast<std::size_t>(width) * 4, image::PixelFormat::bgra},
                        image::ImageKind::png);
  }
  // The sides returned below are those of the picture after any reduction, not of the file.
  if (!png) return std::unexpected(png.error());
  return PngPicture{width, height, std::move(*png)};
}

// Blurs the four bytes of each pixel one after another through a single scratch buffer. The pixels
// have to be premultiplied: alpha is blurred like the colours, so clear pixels add no colour of
// their own to their neighbours.
void blurArgb(std::uint32_t* pixels, int width, int height, double sigma) {
  // The negated test also turns away a NaN sigma.
  if (!(sigma > 0) || width <= 0 || height <= 0) return;
  std::vector<float> channel(static_cast<std::size_t>(width) * height);
  for (int shift = 0; shift < 32; shift += 8) {
    for (std::size_t i = 0; i < channel.size(); ++i) channel[i] = static_cast<float>((pixels[i] >> shift) & 0xff);
    render::blurChannel(channel, width, height, sigma);
    for (std::size_t i = 0; i < channel.size(); ++i) {
      // Adding 0.5 before the cast rounds to the nearest value, so 99.6 becomes 100; the clamp
      // keeps the result within its byte so it can't run into the next channel.
      const auto v = static_cast<std::uint32_t>(std::clamp(channel[i] + 0.5f, 0.0f, 255.0f));
      pixels[i] = (pixels[i] & ~(0xffu << shift)) | (v << shift);
    }
  }
}

}  // namespace kovane::native::draw
