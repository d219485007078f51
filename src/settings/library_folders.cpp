#include "settings/library_folders.h"

#include <filesystem>

#include "core/core.h"
#include "database/connection.h"
#include "filesystem/resolved_paths.h"
#include "filesystem/within_dir.h"
#include "platform/host.h"
#include "settings/settings_store.h"

namespace kovane::settings {
namespace {

std::vector<std::string> library_file_paths(database::Db& db) {
  auto rows = db.with([](database::Connection& conn) -> database::SqlResult<std::vector<std::string>> {
    // UNION names each path once, however many rows hold it.
    auto stmt = conn.prepare("SELECT file_path FROM recordings UNION SELECT file_path FROM screenshots");
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<std::string> paths;
    while (true) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      if (!stmt->column_is_null(0)) paths.push_back(stmt->column_text(0));
    }
    return paths;
  });
  if (!rows) {
    (void)database::app_error_from_sqlite(rows.error());  // logs it
    return {};
  }
  return std::move(*rows);
}

}  // namespace

void allow_library_folders(const Core& core) {
  if (!core.host) return;
  const auto settings = settings_snapshot(core);
  const std::vector<std::filesystem::path> folders{settings.storage.recordings_dir,
                                                   settings.storage.screenshots_dir,
                                                   core.paths.thumbnails_dir,
                                                   core.paths.camera_tracks_dir,
                                                   core.paths.media_dir,
                                                   core.paths.clean_captures_dir};
  for (const auto& folder : folders) {
    if (!folder.empty()) core.host->allow_media_path(folder.string());
  }
  if (!core.db) return;
  // A file kept outside the program's folders (the output folder was changed since) is granted on
  // its own: granting its folder would open whatever else lives there, up to a whole home folder.
  // A library can hold thousands of files in a few folders: each folder is resolved once, each
  // file then only looked at, and the host judges the files together.
  std::vector<std::filesystem::path> resolved_folders;
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    if (auto form = filesystem::comparable_form(folder)) resolved_folders.push_back(std::move(*form));
  }
  filesystem::ResolvedPaths file_folders;
  std::vector<std::string> files;
  for (auto& file : library_file_paths(*core.db)) {
    const std::filesystem::path path(file);
    if (!path.is_absolute()) continue;
    const auto form = filesystem::comparable_form(path, file_folders);
    if (!form || !filesystem::lies_within_any(*form, resolved_folders)) files.push_back(std::move(file));
  }
  core.host->allow_media_paths(files);
}

}  // namespace kovane::settings
