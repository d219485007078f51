/*
 * Derives the library's locations from two roots by joining paths alone; nothing is created or
 * checked on disk. The thumbnails go below the cache root, the other subfolders and the database
 * below the data root.
 */
#include "core/library_paths.h"

namespace kovane {

LibraryPaths LibraryPaths::under(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir) {
  return LibraryPaths{
      .data_dir = data_dir,
      .cache_dir = cache_dir,
      .sessions_dir = data_dir / "sessions",
      .thumbnails_dir = cache_dir / "thumbnails",
      .cursor_tracks_dir = data_dir / "cursor-tracks",
      .keystroke_tracks_dir = data_dir / "keystroke-tracks",
      .clean_captures_dir = data_dir / "clean-captures",
      .camera_tracks_dir = data_dir / "camera-tracks",
      .media_dir = data_dir / "media",
      .database_path = data_dir / "library.sqlite3",
  };
}

}  // namespace kovane
