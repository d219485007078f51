#pragma once

#include <filesystem>

namespace kovane::filesystem {

// True when `path` lies in `dir` (or is `dir`), compared component by component. An existing
// path is compared in its canonical form; a path that does not exist yet is compared with its
// longest existing part resolved, and is never inside when it holds "..", which could lead out
// of the folder through a link once the missing part is created.
bool is_within_dir(const std::filesystem::path& path, const std::filesystem::path& dir);

}  // namespace kovane::filesystem
