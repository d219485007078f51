// Writes the program's icon into an icon theme folder at the sizes desktops ask for:
//   kovane-render-icons OUTPUT_DIR   ->   OUTPUT_DIR/hicolor/<n>x<n>/apps/com.kovane.capture.png

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "config/default_icon.h"

// Returns 2 for wrong usage, 1 at the first size that can't be saved and 0 once the whole list is
// written. Sizes saved before a failure stay on disk.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kovane-render-icons OUTPUT_DIR\n");
    return 2;
  }
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const auto dir =
        std::filesystem::path(argv[1]) / "hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::filesystem::create_directories(dir);
    auto pixels = kovane::config::render_app_icon(size);
    // The pixbuf borrows the pixels and, with no destroy function given, doesn't free them, so
    // `pixels` must outlive it. At size 16 a row is 64 bytes, four per pixel.
    GdkPixbuf* image =
        gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4, nullptr, nullptr);
    const auto file = dir / "com.kovane.capture.png";
    GError* error = nullptr;
    const bool saved = gdk_pixbuf_save(image, file.c_str(), "png", &error, nullptr);
    g_object_unref(image);
    if (!saved) {
      std::fprintf(stderr, "%s: %s\n", file.c_str(), error ? error->message : "not written");
      if (error) g_error_free(error);
      return 1;
    }
  }
  return 0;
}
