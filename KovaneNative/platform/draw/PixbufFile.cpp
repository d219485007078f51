#include "platform/draw/PixbufFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "kovane_image_limits.h"
#include "platform/image/ImageCodec.h"
#include "render/RegularFile.h"

namespace kovane::native::draw {
namespace {

// What the loader has told of the picture so far; filled on the reading thread by its signals.
struct Reading {
  const PictureSizing* sizing = nullptr;
  PixelSize stored;
  PixelSize wanted;
  bool tooLarge = false;
  // Rows the loader has decoded, counted only while it hands them out at their stored size.
  bool countsRows = false;
  std::vector<bool> rowsDone;
  int rowsLeft = 0;
};

std::string formatName(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  gchar* name = format != nullptr ? gdk_pixbuf_format_get_name(format) : nullptr;
  std::string out = name != nullptr ? name : "";
  g_free(name);
  return out;
}

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* reading = static_cast<Reading*>(data);
  reading->stored = {width, height};
  if (image_limits::exceeds(width, height)) {
    reading->tooLarge = true;
    // A zero size makes the loader stop before it allocates the picture.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  reading->wanted = *reading->sizing ? (*reading->sizing)(width, height) : reading->stored;
  const std::string format = formatName(loader);
  // JPEG decodes at a fraction of its size and SVG draws at any size, so they are asked for the
  // size wanted. The others decode whole in any case and are scaled afterwards, which lets their
  // rows be counted (the loader reports no rows of a picture it scales itself). GIF reports a file
  // cut short itself, and the frames of an animation need not cover the picture.
  if (reading->wanted != reading->stored && (format == "jpeg" || format == "svg")) {
    gdk_pixbuf_loader_set_size(loader, reading->wanted.width, reading->wanted.height);
  } else if (format != "gif" && format != "svg" && height > 0) {
    reading->countsRows = true;
    reading->rowsDone.assign(static_cast<std::size_t>(height), false);
    reading->rowsLeft = height;
  }
}

void onAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
  auto* reading = static_cast<Reading*>(data);
  if (!reading->countsRows) return;
  const int end = std::min(y + height, static_cast<int>(reading->rowsDone.size()));
  for (int row = std::max(y, 0); row < end; ++row) {
    if (!reading->rowsDone[static_cast<std::size_t>(row)]) {
      reading->rowsDone[static_cast<std::size_t>(row)] = true;
      --reading->rowsLeft;
    }
  }
}

std::string messageOf(GError* error, std::string_view otherwise) {
  std::string text = error != nullptr ? error->message : std::string(otherwise);
  if (error != nullptr) g_error_free(error);
  return text;
}

std::unexpected<NativeError> tooLarge(const Reading& reading) {
  return std::unexpected(image::checkDeclaredSize(reading.stored.width, reading.stored.height).error());
}

// One read of the descriptor, again when a signal interrupts it; 0 at the end of the file.
NativeResult<std::size_t> readSome(int fd, std::vector<guchar>& buffer) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(NativeError::platform(std::strerror(errno)));
  }
}

// The upright picture at the size wanted (none, or its own: as it is), by the filter the loader
// itself scales with.
NativeResult<PixbufPtr> sizedTo(PixbufPtr upright, PixelSize wanted) {
  const int width = gdk_pixbuf_get_width(upright.get());
  const int height = gdk_pixbuf_get_height(upright.get());
  if (wanted.width <= 0 || wanted.height <= 0 || (wanted.width == width && wanted.height == height)) return upright;
  PixbufPtr scaled(gdk_pixbuf_scale_simple(upright.get(), wanted.width, wanted.height, GDK_INTERP_BILINEAR));
  if (!scaled) return std::unexpected(NativeError::platform("the picture could not be scaled"));
  return scaled;
}

// HEIC and WebP, whole from the codec: their decoders give no picture of a file cut short.
NativeResult<PixbufPtr> readByCodec(int fd, std::vector<guchar>& buffer, std::size_t first,
                                    const PictureSizing& sizing) {
  std::vector<std::uint8_t> bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(first));
  for (;;) {
    auto n = readSome(fd, buffer);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n));
  }
  auto decoded = image::decodeToDraw(bytes);
  if (!decoded) return image::tooLargeOr(decoded.error(), NativeError::platform("the picture is damaged or cut short"));
  const int width = decoded->width;
  const int height = decoded->height;
  const int channels = decoded->alpha ? 4 : 3;
  // The pixbuf takes the decoded rows as they are and frees them with itself.
  auto* rows = new std::vector<std::uint8_t>(std::move(decoded->pixels));
  PixbufPtr picture(gdk_pixbuf_new_from_data(
      rows->data(), GDK_COLORSPACE_RGB, decoded->alpha, 8, width, height, width * channels,
      [](guchar*, gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, rows));
  if (!picture) {
    delete rows;
    return std::unexpected(NativeError::platform("the picture could not be read"));
  }
  // The codec has turned it upright already.
  return sizedTo(std::move(picture), sizing ? sizing(width, height) : PixelSize{width, height});
}

NativeResult<PixbufPtr> readByLoader(int fd, std::vector<guchar>& buffer, std::size_t first,
                                     const PictureSizing& sizing, PixelSize* declared) {
  glib::Owned<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  Reading reading;
  reading.sizing = &sizing;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &reading);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(onAreaUpdated), &reading);
  GError* error = nullptr;
  const auto refused = [&]() {
    if (declared != nullptr) *declared = reading.stored;
    return tooLarge(reading);
  };
  for (std::size_t n = first; n > 0;) {
    if (!gdk_pixbuf_loader_write(loader.get(), buffer.data(), static_cast<gsize>(n), &error)) {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      if (reading.tooLarge) {
        g_error_free(error);
        return refused();
      }
      return std::unexpected(NativeError::platform(messageOf(error, "the picture could not be read")));
    }
    if (reading.tooLarge) break;
    auto next = readSome(fd, buffer);
    if (!next) {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      return std::unexpected(next.error());
    }
    n = *next;
  }
  // Small files are only decoded at the close, so the size check may come from there.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  if (reading.tooLarge) {
    if (error != nullptr) g_error_free(error);
    return refused();
  }
  if (!closed) return std::unexpected(NativeError::platform(messageOf(error, "the picture could not be read")));
  GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (loaded == nullptr) return std::unexpected(NativeError::platform("the file holds no picture"));
  if (reading.countsRows && reading.rowsLeft > 0) {
    return std::unexpected(NativeError::platform("the file ends before the picture does"));
  }
  PixbufPtr upright(gdk_pixbuf_apply_embedded_orientation(loaded));
  if (!upright) return std::unexpected(NativeError::platform("the picture could not be turned upright"));
  // A quarter turn swaps the sides the picture was sized by.
  PixelSize wanted = reading.wanted;
  if (gdk_pixbuf_get_width(upright.get()) != gdk_pixbuf_get_width(loaded)) std::swap(wanted.width, wanted.height);
  return sizedTo(std::move(upright), wanted);
}

NativeResult<PixbufPtr> read(const std::filesystem::path& path, const PictureSizing& sizing, PixelSize* declared) {
  auto fd = render::openRegularFileForReading(path);
  if (!fd) return std::unexpected(fd.error());
  std::vector<guchar> buffer(256 * 1024);
  auto first = readSome(fd->get(), buffer);
  if (!first) return std::unexpected(first.error());
  if (image::isDrawnByCodec(std::span<const std::uint8_t>(buffer.data(), *first))) {
    return readByCodec(fd->get(), buffer, *first, sizing);
  }
  return readByLoader(fd->get(), buffer, *first, sizing, declared);
}

}  // namespace

NativeResult<PixbufPtr> readPicture(const std::filesystem::path& path, const PictureSizing& sizing) {
  return read(path, sizing, nullptr);
}

NativeResult<PixelSize> measurePicture(const std::filesystem::path& path) {
  // PNG, JPEG and HEIC tell their size, orientation included, in their headers.
  if (auto info = image::readImageInfo(path); info) return PixelSize{info->width, info->height};
  // The others are read whole, upright, by this reader: what it measures can be drawn.
  PixelSize declared;
  auto picture = read(path, {}, &declared);
  if (picture) return PixelSize{gdk_pixbuf_get_width(picture->get()), gdk_pixbuf_get_height(picture->get())};
  // A size beyond the bound is told as the header claims it, as the headers above tell theirs.
  if (image::isTooLarge(picture.error()) && declared.width > 0 && declared.height > 0) return declared;
  return std::unexpected(picture.error());
}

}  // namespace kovane::native::draw
