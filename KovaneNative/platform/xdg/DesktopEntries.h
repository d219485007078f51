#pragma once

// Applications as the desktop knows them: the .desktop entry that belongs to a window class, and
// icons from the icon themes (hicolor, Adwaita) and /usr/share/pixmaps.

#include <optional>
#include <string>
#include <string_view>

#include "platform/image/BgraImage.h"

namespace kovane::native::xdg {

struct DesktopApp {
  std::string name;  // the entry's Name
  std::string icon;  // an icon name of the theme, or an absolute file path; may be empty
};

// The entry whose StartupWMClass, or whose file name without ".desktop", matches the window's
// class or instance (letter case aside).
std::optional<DesktopApp> desktopAppForWindowClass(std::string_view instance, std::string_view className);

// The icon loaded at size x size (aspect kept, centred), straight alpha; none when no theme has it.
std::optional<image::BgraImage> loadIcon(std::string_view icon, int size);

}  // namespace kovane::native::xdg
