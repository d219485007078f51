#pragma once

#include <filesystem>
#include <optional>

namespace kovane::filesystem {

// `path` itself when it exists, else its nearest existing ancestor, as written (not resolved);
// none when no part of it exists. Where a folder still to be made would really live starts here.
std::optional<std::filesystem::path> nearest_existing(std::filesystem::path path);

}  // namespace kovane::filesystem
