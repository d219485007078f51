#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace kovane::filesystem {

class ResolvedPaths;

// True when `path` lies in `dir` (or is `dir`), compared component by component. An existing
// path is compared in its canonical form; a path that does not exist yet is compared with its
// longest existing part resolved, and is never inside when it holds "..", which could lead out
// of the folder through a link once the missing part is created.
bool is_within_dir(const std::filesystem::path& path, const std::filesystem::path& dir);

// The two halves of is_within_dir, for checking many paths against the same folders with each
// path resolved once: the form a path is compared in (none: never inside anything), and the
// comparison of two such forms.
std::optional<std::filesystem::path> comparable_form(const std::filesystem::path& path);
// The same form, for many paths in a few folders: each folder is resolved once.
std::optional<std::filesystem::path> comparable_form(const std::filesystem::path& path, ResolvedPaths& folders);
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);
// Whether `inner` lies within any of `outers`, splitting it once.
bool lies_within_any(const std::filesystem::path& inner, const std::vector<std::filesystem::path>& outers);

}  // namespace kovane::filesystem
