#include "settings/library_folders.h"

#include <filesystem>
#include <set>

#include "core/core.h"
#include "database/connection.h"
#include "platform/host.h"
#include "settings/settings_store.h"

namespace kovane::settings {
namespace {

std::vector<std::string> library_file_paths(database::Db& db) {
  auto rows = db.with([](database::Connection& conn) -> database::SqlResult<std::vector<std::string>> {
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
  // std::filesystem::path orders component by component.
  std::set<std::filesystem::path> folders{settings.storage.recordings_dir, settings.storage.screenshots_dir,
                                          core.paths.thumbnails_dir};
  if (core.db) {
    for (const auto& file : library_file_paths(*core.db)) {
      auto parent = std::filesystem::path(file).parent_path();
      if (!parent.empty()) folders.insert(parent);
    }
  }
  for (const auto& folder : folders) {
    if (!folder.empty()) core.host->allow_media_path(folder.string());
  }
  core.host->allow_media_path(core.paths.camera_tracks_dir.string());
  core.host->allow_media_path(core.paths.media_dir.string());
  core.host->allow_media_path(core.paths.clean_captures_dir.string());
}

}  // namespace kovane::settings
