/*
 * Turns image files and shared still pictures into Cairo image surfaces and paints them into a
 * box. loadPicture converts the decoded pixels into a surface with memory of its own, while
 * surfaceOf lays a surface over the still's own rows and holds a reference to it. viewOf holds no
 * reference, so its caller must keep the still alive while the view is in use. paintPicture
 * accepts either kind of surface and scales it into the place that placePicture computes from the
 * pixel size.
 */
#include "platform/panels/Pictures.h"

#include "platform/draw/PixbufFile.h"
#include "platform/image/ImageCodec.h"

namespace kovane::native::panels::gtk {

NativeResult<SurfacePtr> loadPicture(const std::filesystem::path& path, const NativeError& unreadable) {
  auto upright = draw::readPicture(path);
  if (!upright) return image::tooLargeOr(upright.error(), unreadable);
  GdkPixbuf* shown = upright->get();
  const int width = gdk_pixbuf_get_width(shown);
  const int height = gdk_pixbuf_get_height(shown);
  const int channels = gdk_pixbuf_get_n_channels(shown);
  // The loop below reads 8-bit red, green and blue with an optional fourth alpha byte; any other
  // layout is refused before a pixel is read.
  if (width <= 0 || height <= 0 || gdk_pixbuf_get_bits_per_sample(shown) != 8 || channels < 3) {
    return std::unexpected(unreadable);
  }
  // Converted here rather than by GDK, which needs an open display for it.
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::unexpected(unreadable);
  // Cairo requires a flush before its pixels are written directly and the mark_dirty after the
  // loop, or it may go on using stale content.
  cairo_surface_flush(surface.get());
  const guchar* source = gdk_pixbuf_read_pixels(shown);
  const int sourceStride = gdk_pixbuf_get_rowstride(shown);
  unsigned char* target = cairo_image_surface_get_data(surface.get());
  const int targetStride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < height; ++y) {
    // Rows may end in padding, so each is found by its stride; widening y first keeps a large
    // offset from overflowing int.
    const guchar* in = source + static_cast<std::size_t>(y) * sourceStride;
    auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(y) * targetStride);
    for (int x = 0; x < width; ++x, in += channels) {
      const std::uint32_t a = channels == 4 ? in[3] : 255;
      // ARGB32 stores colours already multiplied by alpha. The 127 rounds to the nearest value: c
      // = 200 with a = 128 gives (25600 + 127) / 255 = 100, and a = 255 leaves c unchanged.
      const auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      out[x] = (a << 24) | (premultiply(in[0]) << 16) | (premultiply(in[1]) << 8) | premultiply(in[2]);
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

SurfacePtr surfaceOf(const Still& picture) {
  if (!picture || picture->width <= 0 || picture->height <= 0) return nullptr;
  // Rows of B, G, R and padding are Cairo's RGB24 on this little-endian layout.
  auto* data = const_cast<unsigned char*>(picture->pixels.data());
  SurfacePtr surface(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, picture->width, picture->height,
                                                         picture->width * 4));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  static cairo_user_data_key_t keepAlive;
  // The surface owns a heap copy of the shared pointer, deleted when Cairo drops its last
  // reference. The key is static because Cairo identifies it by address.
  cairo_surface_set_user_data(surface.get(), &keepAlive, new Still(picture),
                              [](void* held) { delete static_cast<Still*>(held); });
  return surface;
}

BgraView viewOf(const Still& picture) {
  if (!picture) return {};
  return BgraView{picture->pixels.data(), picture->width, picture->height,
                  static_cast<std::size_t>(picture->width) * 4};
}

Size pixelSize(cairo_surface_t* surface) {
  return Size{static_cast<double>(cairo_image_surface_get_width(surface)),
              static_cast<double>(cairo_image_surface_get_height(surface))};
}

void paintPicture(cairo_t* cr, cairo_surface_t* surface, const Rect& box, PictureGravity gravity) {
  if (surface == nullptr) return;
  const Size size = pixelSize(surface);
  const Rect placed = placePicture(gravity, size, Size{box.width, box.height});
  // An empty placement also stops here because a zero scale would put the context into an error
  // state.
  if (placed.width <= 0 || placed.height <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, box.x, box.y, box.width, box.height);
  cairo_clip(cr);
  // The clip above is in box coordinates, so it comes before these transforms. A 200-pixel-wide
  // picture placed 50 wide is scaled by 0.25 from its placed corner.
  cairo_translate(cr, box.x + placed.x, box.y + placed.y);
  cairo_scale(cr, placed.width / size.width, placed.height / size.height);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace kovane::native::panels::gtk
