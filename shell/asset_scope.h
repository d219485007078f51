#pragma once

// The files the asset protocol may serve: nothing at first, widened at run time one folder or
// file at a time. A request names one absolute path, percent-encoded as a single component
// ("asset://localhost/%2Fhome%2Fu%2Fclip.mp4"). A request is served only when its canonical
// path (links resolved) lies inside an allowed entry and is a regular file.
//
// Threads: every method may be called from any thread.

#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kovane::shell {

struct AssetRefusal {
  int status = 404;  // 400 malformed, 403 outside the scope, 404 missing
  std::string reason;
};

// The path a request URI names: origin, query and fragment dropped, the rest percent-decoded
// once. It must be absolute and may not contain a ".." component or a NUL.
std::expected<std::filesystem::path, AssetRefusal> asset_request_path(std::string_view uri, std::string_view origin);

// Reverses the page's convertFileSrc: "asset://localhost/" and the encoded path.
std::string asset_url_for(std::string_view origin, const std::filesystem::path& path);

class AssetScope {
 public:
  // `path` must be absolute. A folder allowed recursively opens everything beneath it;
  // otherwise the path itself and, for a folder, the files directly in it.
  std::expected<void, std::string> allow(const std::filesystem::path& path, bool recursive);

  // The canonical file to serve for a request URI, or why not.
  std::expected<std::filesystem::path, AssetRefusal> resolve(std::string_view uri, std::string_view origin) const;

  // Whether a canonical path lies inside the scope.
  bool contains(const std::filesystem::path& canonical) const;

 private:
  // Whether `canonical` lies inside the scope; `requested`, the path a request named (empty if
  // none), finds an entry allowed under a name that now leads elsewhere.
  bool allows(const std::filesystem::path& canonical, const std::filesystem::path& requested) const;
  bool single_allows(const std::filesystem::path& canonical, const std::filesystem::path& requested) const;

  mutable std::mutex mutex_;
  // Few: the library folders.
  std::vector<std::filesystem::path> folders_;
  // Many: a library keeps each file outside its folders here, so they are looked up, not scanned.
  std::unordered_set<std::string> singles_;
};

}  // namespace kovane::shell
