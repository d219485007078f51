// The window's colour for the theme the user chose, against GTK's own background.

#include <gtest/gtest.h>

#include "shell/loading_cover.h"

namespace kovane::shell {
namespace {

constexpr GdkRGBA kAdwaita{0xf6 / 255.0, 0xf5 / 255.0, 0xf4 / 255.0, 1};
constexpr GdkRGBA kAdwaitaDark{0x35 / 255.0, 0x35 / 255.0, 0x35 / 255.0, 1};

std::string text(const std::optional<GdkRGBA>& colour) {
  if (!colour) return "GTK's";
  char out[8];
  std::snprintf(out, sizeof out, "#%02x%02x%02x", static_cast<int>(colour->red * 255 + 0.5),
                static_cast<int>(colour->green * 255 + 0.5), static_cast<int>(colour->blue * 255 + 0.5));
  return out;
}

TEST(ThemedBackground, OnlyAThemeOfTheOtherLightnessThanGtksTakesThePagesBackground) {
  struct Case {
    PageTheme theme;
    GdkRGBA gtk;
    std::string expected;
  };
  for (const auto& c : {Case{PageTheme::Dark, kAdwaita, "#141417"}, Case{PageTheme::Dark, kAdwaitaDark, "GTK's"},
                        Case{PageTheme::Light, kAdwaitaDark, "#f7f7f5"}, Case{PageTheme::Light, kAdwaita, "GTK's"},
                        Case{PageTheme::System, kAdwaita, "GTK's"}, Case{PageTheme::System, kAdwaitaDark, "GTK's"}}) {
    EXPECT_EQ(text(themed_background(c.theme, c.gtk)), c.expected)
        << static_cast<int>(c.theme) << " on " << text(c.gtk);
  }
}

}  // namespace
}  // namespace kovane::shell
