#pragma once

#include <filesystem>
#include <optional>

namespace kovane::filesystem {

// True when `path` lies in `dir` (or is `dir`), compared component by component. An existing
// path is compared in its canonical form; a path that does not exist yet is compared with its
// longest existing part resolved, and is never inside when it holds "..", which could lead out
// of the folder through a link once the missing part is created.
bool is_within_dir(const std::filesystem::path& path, const std::filesystem::path& dir);

// The two halves of is_within_dir, for checking many paths against the same folders with each
// path resolved once: the form a path is compared in (none: never inside anything), and the
// comparison of two such forms.
std::optional<std::filesystem::path> comparable_form(const std::filesystem::path& path);
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

}  // namespace kovane::filesystem
