/*
 * Climbs from a path towards its root until some part exists on disk.
 */
#include "filesystem/nearest_existing.h"

#include <system_error>

namespace kovane::filesystem {

std::optional<std::filesystem::path> nearest_existing(std::filesystem::path path) {
  std::error_code ec;
  while (!path.empty()) {
    if (std::filesystem::exists(path, ec)) return path;
    auto parent = path.parent_path();
    // A root is its own parent, so the climb would never end there.
    if (parent == path) break;
    path = std::move(parent);
  }
  return std::nullopt;
}

}  // namespace kovane::filesystem
