#include "platform/draw/PictureLoading.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "render/BoxBlur.h"
#include "render/FrameLayout.h"
#include "render/RegularFile.h"

namespace kovane::native::draw {
namespace {

struct ObjectUnref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

// What the loader knows once it has read the header.
struct Sizing {
  bool fullSize = false;
  FrameImageFit fit = FrameImageFit::fill;
  double targetWidth = 0;
  double targetHeight = 0;
  bool tooLarge = false;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* sizing = static_cast<Sizing*>(data);
  if (static_cast<double>(width) * height > kMaxPicturePixels) {
    sizing->tooLarge = true;
    // A zero size makes the loader stop before it allocates the picture.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  int maxPixel = 8192;
  if (!sizing->fullSize) {
    // A quarter turn stored in the EXIF data swaps the sides the picture is shown with; the
    // loader's sizes are of the stored picture, so only the longer side matters here.
    maxPixel = render::thumbnailMaxPixelSize(sizing->fit, width, height, sizing->targetWidth, sizing->targetHeight);
  }
  const double longer = std::max(width, height);
  if (longer > maxPixel) {
    const double scale = maxPixel / longer;
    gdk_pixbuf_loader_set_size(loader, std::max(1, static_cast<int>(std::lround(width * scale))),
                               std::max(1, static_cast<int>(std::lround(height * scale))));
  }
}

std::string messageOf(GError* error) {
  std::string text = error != nullptr ? error->message : "the picture could not be read";
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

NativeResult<ArgbPicture> loadDownsampledPicture(const std::filesystem::path& path, bool fullSize, FrameImageFit fit,
                                                 double targetWidth, double targetHeight) {
  auto fd = render::openRegularFileForReading(path);
  if (!fd) return std::unexpected(fd.error());
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  Sizing sizing{fullSize, fit, targetWidth, targetHeight};
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &sizing);
  std::vector<guchar> buffer(256 * 1024);
  GError* error = nullptr;
  for (;;) {
    const ssize_t n = ::read(fd->get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      return std::unexpected(NativeError::platform(std::strerror(errno)));
    }
    if (n == 0) break;
    if (!gdk_pixbuf_loader_write(loader.get(), buffer.data(), static_cast<gsize>(n), &error)) {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      if (sizing.tooLarge) {
        g_error_free(error);
        return std::unexpected(NativeError::platform("the picture is too large"));
      }
      return std::unexpected(NativeError::platform(messageOf(error)));
    }
    if (sizing.tooLarge) break;
  }
  // Small files are only decoded at the close, so the size check may come from there.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  if (sizing.tooLarge) {
    if (error != nullptr) g_error_free(error);
    return std::unexpected(NativeError::platform("the picture is too large"));
  }
  if (!closed) return std::unexpected(NativeError::platform(messageOf(error)));
  GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (loaded == nullptr) return std::unexpected(NativeError::platform("the file holds no picture"));
  GObjectPtr<GdkPixbuf> upright(gdk_pixbuf_apply_embedded_orientation(loaded));
  if (!upright) return std::unexpected(NativeError::platform("the picture could not be turned upright"));

  ArgbPicture out;
  out.width = gdk_pixbuf_get_width(upright.get());
  out.height = gdk_pixbuf_get_height(upright.get());
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  const int channels = gdk_pixbuf_get_n_channels(upright.get());
  const bool alpha = gdk_pixbuf_get_has_alpha(upright.get());
  const int stride = gdk_pixbuf_get_rowstride(upright.get());
  const guchar* data = gdk_pixbuf_read_pixels(upright.get());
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
