// The colours beneath the page.

#include <gtest/gtest.h>

#include "shell/loading_cover.h"

namespace kovane::shell {
namespace {

constexpr GdkRGBA kAdwaita{0xf6 / 255.0, 0xf5 / 255.0, 0xf4 / 255.0, 1};
constexpr GdkRGBA kAdwaitaDark{0x35 / 255.0, 0x35 / 255.0, 0x35 / 255.0, 1};

std::string text(const GdkRGBA& colour) {
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", static_cast<int>(colour.red * 255 + 0.5),
                static_cast<int>(colour.green * 255 + 0.5), static_cast<int>(colour.blue * 255 + 0.5));
  return out;
}

// The page's own background of each theme (web/ui/theme.css's --app-bg), and GTK's themes read as
// the lightness they are.
TEST(PageBackground, IsThePagesOwnAndGtksLightnessIsRead) {
  EXPECT_EQ(text(page_background(true)), "#141417");
  EXPECT_EQ(text(page_background(false)), "#f7f7f5");
  EXPECT_FALSE(looks_dark(kAdwaita));
  EXPECT_TRUE(looks_dark(kAdwaitaDark));
}

}  // namespace
}  // namespace kovane::shell
