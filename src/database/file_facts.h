#pragma once

// Whether library files exist, for the many rows of one listing. A folder that many rows point
// into is read once, and its entries answer for them; a folder asked about only a few times, or
// one that cannot be read, is asked about each file, as a single row's read does.
//
// Threads: one listing on one thread; the answers reflect the disk at the moment of the listing.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kovane::database {

class FileFacts {
 public:
  // True when `path`, links followed, names a regular file.
  bool is_regular_file(std::string_view path);

 private:
  // Looked up by the parts of a path, without copying them.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using Names = std::unordered_set<std::string, TextHash, std::equal_to<>>;

  struct Folder {
    std::size_t asked = 0;
    bool listed = false;
    bool answers = false;  // the listing can be trusted for this folder's files
    Names files;           // regular files, by name
    Names links;           // links and entries of an unknown kind: asked one by one
  };

  void list(const std::string& dir, Folder& folder);

  std::unordered_map<std::string, Folder, TextHash, std::equal_to<>> folders_;
};

}  // namespace kovane::database
