#pragma once

// Which paths the page may load through the asset protocol. Only exact files or folders that
// hold media are granted: never the root, the home folder or anything above it, hidden files
// and folders, or a folder that would expose the application's own data.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::platform {

struct MediaScopeRoots {
  std::filesystem::path home;
  // The application's data and cache folders: anything strictly below them may be granted
  // although they sit inside hidden folders.
  std::vector<std::filesystem::path> library;
};

struct MediaGrant {
  std::filesystem::path path;  // canonical
  bool recursive = false;      // a folder and everything beneath it
};

// The grant for a path, or the reason it is refused. The path must be absolute and free of ".."
// and of percent-encoded dots, slashes and percent signs; the checks run on its canonical form,
// so a symbolic link is judged by where it leads.
std::expected<MediaGrant, std::string> media_grant_for(std::string_view path, const MediaScopeRoots& roots);

// The same answers for many paths, in their order, with the roots and each folder resolved once.
std::vector<std::expected<MediaGrant, std::string>> media_grants_for(const std::vector<std::string>& paths,
                                                                     const MediaScopeRoots& roots);

}  // namespace kovane::platform
