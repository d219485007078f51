#pragma once

// What this desktop offers in place of a share sheet: a small menu at the pressed control with
// the ways it can pass files on (e-mail when a mail helper is installed, another application,
// the clipboard). Main thread only.

#include <filesystem>
#include <optional>
#include <vector>

#include "bridge/NativeError.h"

namespace kovane::native::gtk {

struct Anchor {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

// InvalidState "Open the kovane capture window to share" when no window can hold the menu.
NativeStatus showShareMenu(const std::vector<std::filesystem::path>& files, std::optional<Anchor> anchor);

}  // namespace kovane::native::gtk
