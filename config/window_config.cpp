/*
 * Turns the configuration's title bar text into its enum value, falling back to the visible bar
 * instead of reporting an error.
 */
#include "config/window_config.h"

#include <algorithm>

namespace kovane::config {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    // Folds ASCII letters alone, so the result does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

TitleBarStyle parse_title_bar_style(std::string_view text) {
  if (equals_ignoring_case(text, "overlay")) return TitleBarStyle::Overlay;
  if (equals_ignoring_case(text, "transparent")) return TitleBarStyle::Transparent;
  return TitleBarStyle::Visible;
}

}  // namespace kovane::config
