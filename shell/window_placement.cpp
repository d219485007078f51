/*
 * Keeps window positions in a JSON file and adapts them to the screens present when they are
 * restored. Reading drops a damaged entry and keeps its neighbours, so one bad window does not
 * cost the others their places. Writing puts the whole document in a temporary file and renames
 * that over the old one, so a failed write leaves the old file as it was. `fit_to_screen` touches
 * no file and works on plain numbers.
 */
#include "shell/window_placement.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace kovane::shell {
namespace {

// Larger than any desktop; beyond it a value is damage, not a place.
constexpr int kLimit = 100000;

std::optional<int> whole(const nlohmann::json& entry, const char* key, int low) {
  const auto found = entry.find(key);
  if (found == entry.end() || !found->is_number_integer()) return std::nullopt;
  // Compared at full width before narrowing: 4294967396 cast straight to `int` would pass as 100.
  const auto value = found->get<long long>();
  if (value < low || value > kLimit) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<WindowPlacement> placement_from(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto x = whole(entry, "x", -kLimit);
  const auto y = whole(entry, "y", -kLimit);
  const auto width = whole(entry, "width", 1);
  const auto height = whole(entry, "height", 1);
  const auto maximized = entry.find("maximized");
  if (!x || !y || !width || !height || maximized == entry.end() || !maximized->is_boolean()) return std::nullopt;
  return WindowPlacement{*x, *y, *width, *height, maximized->get<bool>()};
}

bool contains(const ScreenArea& area, int x, int y) {
  // The right and bottom edges are outside, so with two 1920-wide areas side by side x = 1920
  // belongs to the second alone.
  return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

}  // namespace

WindowPlacements read_window_placements(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  const auto document = nlohmann::json::parse(text.str(), nullptr, false);
  WindowPlacements placements;
  if (!document.is_object()) return placements;
  for (const auto& [label, entry] : document.items()) {
    if (auto placement = placement_from(entry)) placements.emplace(label, *placement);
  }
  return placements;
}

std::expected<void, std::string> write_window_placements(const std::filesystem::path& file,
                                                         const WindowPlacements& placements) {
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [label, p] : placements) {
    document[label] = {{"x", p.x}, {"y", p.y}, {"width", p.width}, {"height", p.height}, {"maximized", p.maximized}};
  }
  std::error_code ec;
  // A folder made here is the user's alone, like every folder the program makes.
  if (std::filesystem::create_directories(file.parent_path(), ec)) {
    std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, ec);
  }
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", file.parent_path().string(), ec.message()));
  // In the same folder, so the rename stays within one file system; the process id keeps two
  // running copies from writing to the same temporary file.
  const auto temporary = file.parent_path() / fmt::format(".{}.{}.tmp", file.filename().string(), ::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    // Flushed before the test so that a write error such as a full disk shows up there; the block
    // then closes the file before the rename.
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return std::unexpected(fmt::format("cannot write {}", temporary.string()));
    }
  }
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    // A second code, because `ec` still holds the reason reported below.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(fmt::format("cannot replace {}: {}", file.string(), ec.message()));
  }
  return {};
}

RestoredPlacement fit_to_screen(const WindowPlacement& saved, std::span<const ScreenArea> areas, int min_width,
                                int min_height) {
  RestoredPlacement restored{std::nullopt, std::max(saved.width, min_width), std::max(saved.height, min_height),
                             saved.maximized};
  const int middle_x = saved.x + saved.width / 2;
  const int middle_y = saved.y + saved.height / 2;
  const auto home = std::find_if(areas.begin(), areas.end(),
                                 [&](const ScreenArea& area) { return contains(area, middle_x, middle_y); });
  const ScreenArea* area = home != areas.end() ? &*home : (areas.empty() ? nullptr : &areas.front());
  if (area) {
    // The minimum is applied last and wins over an area smaller than it.
    restored.width = std::max(std::min(restored.width, area->width), min_width);
    restored.height = std::max(std::min(restored.height, area->height), min_height);
  }
  // With an area 1920 wide at 0, a window at x = 1600 and 600 wide has its middle at 1900 and
  // moves to 1920 - 600 = 1320. The inner `max` keeps the upper bound from falling below the lower
  // one when the window is larger than the area, as `std::clamp` requires.
  if (home != areas.end()) {
    // Moved back inside the area where the size allows, so no edge is left off the screen.
    const int x = std::clamp(saved.x, home->x, std::max(home->x, home->x + home->width - restored.width));
    const int y = std::clamp(saved.y, home->y, std::max(home->y, home->y + home->height - restored.height));
    restored.position = std::pair{x, y};
  }
  return restored;
}

}  // namespace kovane::shell
