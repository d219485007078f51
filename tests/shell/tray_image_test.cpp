// The tray's built-in image: a black ring of four arcs drawn with alpha only, written under a
// "-symbolic" name that lets a tray host tint it.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "shell/gobject_ptr.h"
#include "shell/tray_image.h"
#include "support/scratch_dir.h"

namespace kovane::shell {
namespace {

// Decodes the tray's built-in PNG and looks at single pixels, then writes the same image to a
// scratch folder and compares the bytes on disk. Decoding passes no error pointers to gdk-pixbuf,
// so bytes it can't read show up as an empty pointer, which the caller has to check before
// touching pixels. The loader owns the pixbuf it hands out, so decode takes a reference of its own
// to keep the image alive after the loader is gone.
GObjectPtr<GdkPixbuf> decode(std::span<const std::uint8_t> png) {
  auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", nullptr));
  gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return image ? GObjectPtr<GdkPixbuf>::adopt(GDK_PIXBUF(g_object_ref(image))) : GObjectPtr<GdkPixbuf>{};
}

TEST(TrayImage, IsABlackRingOfFourArcsDrawnWithAlphaOnly) {
  auto image = decode(tray_image_png());
  ASSERT_TRUE(image);
  ASSERT_EQ(gdk_pixbuf_get_width(image.get()), 44);
  ASSERT_EQ(gdk_pixbuf_get_height(image.get()), 44);
  // The pixel arithmetic below holds only for four channels of 8 bits: colour in bytes 0 to 2,
  // alpha in byte 3.
  ASSERT_EQ(gdk_pixbuf_get_n_channels(image.get()), 4);
  ASSERT_EQ(gdk_pixbuf_get_bits_per_sample(image.get()), 8);
  const guchar* pixels = gdk_pixbuf_get_pixels(image.get());
  // Rows may be padded, so the step from row to row is asked for, not taken as 44 * 4 = 176.
  const int stride = gdk_pixbuf_get_rowstride(image.get());
  auto alpha_at = [&](double x, double y) {
    return pixels[static_cast<int>(y) * stride + static_cast<int>(x) * 4 + 3];
  };

  for (int y = 0; y < 44; ++y) {
    for (int x = 0; x < 44; ++x) {
      const guchar* p = pixels + y * stride + x * 4;
      ASSERT_EQ(p[0] | p[1] | p[2], 0) << "a coloured pixel at " << x << "," << y;
    }
  }
  // On the ring's middle line: solid where the four arcs are, clear in the breaks between them.
  struct Point {
    const char* name;
    double degrees;
    bool solid;
  };
  const Point points[] = {{"right", 0, true},        {"bottom", 90, true},     {"left", 180, true},
                          {"top", 270, true},        {"break 45", 45, false},  {"break 135", 135, false},
                          {"break 225", 225, false}, {"break 315", 315, false}};
  for (const auto& point : points) {
    SCOPED_TRACE(point.name);
    const double radians = point.degrees * M_PI / 180;
    // The middle is 22, half of 44, and y grows downwards, so 90 degrees is the bottom. Right
    // gives x = 38.5, pixel 38; the break at 45 degrees gives 22 + 11.67 = 33.67 both ways, pixel
    // 33,33.
    const auto alpha = alpha_at(22 + 16.5 * std::cos(radians), 22 + 16.5 * std::sin(radians));
    if (point.solid) {
      EXPECT_EQ(alpha, 255);
    } else {
      EXPECT_EQ(alpha, 0);
    }
  }
  EXPECT_EQ(alpha_at(22, 22), 0) << "the middle is clear";
  EXPECT_EQ(alpha_at(0, 0), 0) << "the corners are clear";
}

TEST(TrayImage, IsWrittenUnderASymbolicNameWholeAndOnlyOnce) {
  testing::ScratchDir dir;
  auto path = write_tray_image(dir.path(), "kovane-capture-tray");
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(path->filename(), "kovane-capture-tray-symbolic.png");
  std::ifstream in(*path, std::ios::binary);
  const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), {}};
  const auto builtin = tray_image_png();
  // With both ends given, equal compares the lengths too, so a file cut short fails.
  EXPECT_TRUE(std::equal(written.begin(), written.end(), builtin.begin(), builtin.end()));
  auto again = write_tray_image(dir.path(), "kovane-capture-tray");
  ASSERT_TRUE(again);
  // One entry after two writes means no second image and no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
}  // namespace kovane::shell
