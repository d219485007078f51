#pragma once

// The resolved forms of many paths that lie in a few folders (a library's files): each folder is
// resolved once and each file then costs one lstat, where resolving every path on its own walks
// every component again. The answers are those of std::filesystem::weakly_canonical.
//
// Threads: one batch of paths on one thread; the answers reflect the disk at the moment of asking.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace kovane::filesystem {

class ResolvedPaths {
 public:
  struct Form {
    std::filesystem::path path;  // what weakly_canonical gives
    bool regular_file = false;   // the path names a regular file, links followed
  };

  // The form of `path`, or the error weakly_canonical reports for it.
  std::expected<Form, std::error_code> weakly_canonical(const std::filesystem::path& path);

 private:
  // The folder's own form; none where it cannot be resolved.
  const std::optional<std::filesystem::path>& folder_form(std::string_view folder);

  // Looked up by a part of a path's text, without copying it.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, std::optional<std::filesystem::path>, TextHash, std::equal_to<>> folders_;
};

}  // namespace kovane::filesystem
