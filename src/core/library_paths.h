/*
 * Holds the library's folders and its database file as one plain value, filled in a single step
 * from a data root and a cache root.
 */
#pragma once

#include <filesystem>

namespace kovane {

// The library's locations, resolved once at start-up and never changed.
struct LibraryPaths {
  std::filesystem::path data_dir;
  std::filesystem::path cache_dir;
  std::filesystem::path sessions_dir;
  std::filesystem::path thumbnails_dir;
  std::filesystem::path cursor_tracks_dir;
  std::filesystem::path keystroke_tracks_dir;
  std::filesystem::path clean_captures_dir;
  std::filesystem::path camera_tracks_dir;
  std::filesystem::path media_dir;
  std::filesystem::path database_path;

  // With data_dir "/d" and cache_dir "/c", database_path is "/d/library.sqlite3" and
  // thumbnails_dir "/c/thumbnails".
  static LibraryPaths under(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir);
};

}  // namespace kovane
