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

struct LoaderUnref {
  void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};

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

}  // namespace

NativeResult<PixbufPtr> readPicture(const std::filesystem::path& path, const PictureSizing& sizing) {
  auto fd = render::openRegularFileForReading(path);
  if (!fd) return std::unexpected(fd.error());
  std::unique_ptr<GdkPixbufLoader, LoaderUnref> loader(gdk_pixbuf_loader_new());
  Reading reading;
  reading.sizing = &sizing;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &reading);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(onAreaUpdated), &reading);
  std::vector<guchar> buffer(256 * 1024);
  GError* error = nullptr;
  for (;;) {
    const ssize_t n = ::read(fd->get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int cause = errno;
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      return std::unexpected(NativeError::platform(std::strerror(cause)));
    }
    if (n == 0) break;
    if (!gdk_pixbuf_loader_write(loader.get(), buffer.data(), static_cast<gsize>(n), &error)) {
      gdk_pixbuf_loader_close(loader.get(), nullptr);
      if (reading.tooLarge) {
        g_error_free(error);
        return tooLarge(reading);
      }
      return std::unexpected(NativeError::platform(messageOf(error, "the picture could not be read")));
    }
    if (reading.tooLarge) break;
  }
  // Small files are only decoded at the close, so the size check may come from there.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
  if (reading.tooLarge) {
    if (error != nullptr) g_error_free(error);
    return tooLarge(reading);
  }
  if (!closed) return std::unexpected(NativeError::platform(messageOf(error, "the picture could not be read")));
  GdkPixbuf* loaded = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (loaded == nullptr) return std::unexpected(NativeError::platform("the file holds no picture"));
  if (reading.countsRows && reading.rowsLeft > 0) {
    return std::unexpected(NativeError::platform("the file ends before the picture does"));
  }
  PixbufPtr upright(gdk_pixbuf_apply_embedded_orientation(loaded));
  if (!upright) return std::unexpected(NativeError::platform("the picture could not be turned upright"));
  const int width = gdk_pixbuf_get_width(upright.get());
  const int height = gdk_pixbuf_get_height(upright.get());
  // A quarter turn swaps the sides the picture was sized by.
  PixelSize wanted = reading.wanted;
  if (width != gdk_pixbuf_get_width(loaded)) std::swap(wanted.width, wanted.height);
  if (wanted.width <= 0 || wanted.height <= 0 || (wanted.width == width && wanted.height == height)) return upright;
  // The filter the loader itself scales with.
  PixbufPtr scaled(gdk_pixbuf_scale_simple(upright.get(), wanted.width, wanted.height, GDK_INTERP_BILINEAR));
  if (!scaled) return std::unexpected(NativeError::platform("the picture could not be scaled"));
  return scaled;
}

}  // namespace kovane::native::draw
