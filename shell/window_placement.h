#pragma once

// Where each window was and how large, kept across starts: its last ordinary (not maximised)
// position and size, and whether it was maximised. One small JSON file holds every window's,
// under its label; it is written under a temporary name and renamed into place.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace kovane::shell {

struct WindowPlacement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;

  bool operator==(const WindowPlacement&) const = default;
};

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

using WindowPlacements = std::map<std::string, WindowPlacement>;

// A missing, unreadable or malformed file gives no placements; an entry with impossible values is
// left out.
WindowPlacements read_window_placements(const std::filesystem::path& file);
std::expected<void, std::string> write_window_placements(const std::filesystem::path& file,
                                                         const WindowPlacements& placements);

// The placement to restore on the desktop's work areas as they are now. The size is kept within the
// area the window lands on (and never below `min_width` × `min_height`). A window whose middle is on
// no area (its monitor is gone) keeps its size but not its position: nullopt for the position.
struct RestoredPlacement {
  std::optional<std::pair<int, int>> position;
  int width = 0;
  int height = 0;
  bool maximized = false;
};
RestoredPlacement fit_to_screen(const WindowPlacement& saved, std::span<const ScreenArea> areas, int min_width,
                                int min_height);

}  // namespace kovane::shell
