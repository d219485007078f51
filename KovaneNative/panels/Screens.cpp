/*
 * Looks up displays in a list the caller passes and returns copies; the list's order matters, as
 * the first match wins and the front entry is the main display.
 */
#include "panels/Screens.h"

namespace kovane::native::panels {

std::optional<Screen> screenContaining(const std::vector<Screen>& screens, Point point) {
  for (const auto& screen : screens) {
    if (contains(screen.frame, point)) return screen;
  }
  return std::nullopt;
}

std::optional<Screen> screenWithId(const std::vector<Screen>& screens, std::uint32_t displayId) {
  for (const auto& screen : screens) {
    if (screen.displayId == displayId) return screen;
  }
  return std::nullopt;
}

std::optional<Screen> mainScreen(const std::vector<Screen>& screens) {
  if (screens.empty()) return std::nullopt;
  return screens.front();
}

// A pointer in a gap between displays still gets a screen; only an empty list gives none.
std::optional<Screen> screenForPointer(const std::vector<Screen>& screens, Point pointer) {
  if (auto screen = screenContaining(screens, pointer)) return screen;
  return mainScreen(screens);
}

}  // namespace kovane::native::panels
