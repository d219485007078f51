#include "core/orphan_cleanup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "core/unicode_text.h"
#include "database/connection.h"
#include "database/recording_tracks.h"
#include "export/working_folders.h"
#include "filesystem/leftovers.h"
#include "logging/log.h"
#include "settings/app_settings_table.h"
#include "settings/settings_store.h"

namespace kovane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

constexpr auto kCameraTrackAge = 1h;
constexpr auto kMediaAge = 24h;

// The texts of one column over all rows of a query; none when the query fails.
std::optional<std::vector<std::string>> column_texts(database::Db& db, std::string_view sql) {
  return db.with([&](database::Connection& connection) -> std::optional<std::vector<std::string>> {
    auto statement = connection.prepare(sql);
    if (!statement) return std::nullopt;
    std::vector<std::string> texts;
    while (true) {
      auto row = statement->step();
      if (!row) return std::nullopt;
      if (!*row) return texts;
      texts.push_back(statement->column_text(0));
    }
  });
}

// The entries directly inside a folder; none when it cannot be listed. Entries that cannot be
// read while listing are left out.
std::optional<std::vector<fs::path>> entries_of(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  return entries;
}

// True when the entry itself (a link not followed) was last modified before `limit` ago.
// An entry whose time cannot be read is never old enough.
bool older_than(const fs::path& entry, Clock::time_point now, Clock::duration limit) {
  struct stat info {};
  if (::lstat(entry.c_str(), &info) != 0) return false;
  const auto modified = Clock::time_point(std::chrono::duration_cast<Clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  if (now.time_since_epoch() < Clock::duration::min() + limit) return false;
  return modified < now - limit;
}

// A path compared component by component: doubled and trailing separators do not count.
fs::path components_of(const fs::path& path) {
  fs::path out;
  for (const auto& part : path) {
    if (!part.empty()) out /= part;
  }
  return out;
}

std::string lossy_text(const fs::path& path) {
  return text::encode_utf8(text::decode_utf8_lossy(path.native()));
}

void remove_empty_session_folders(const Core& core) {
  const auto entries = entries_of(core.paths.sessions_dir);
  if (!entries) return;
  // Only an empty folder goes: files and folders with contents make rmdir fail.
  for (const auto& entry : *entries) ::rmdir(entry.c_str());
}

// The folders that hold the camera files of the library's recordings. None when any stored
// track cannot be read: then nothing can be told apart from an orphan.
std::optional<std::set<fs::path>> referenced_camera_folders(database::Db& db) {
  const auto values = column_texts(db, "SELECT camera_track FROM recordings WHERE camera_track IS NOT NULL");
  if (!values) return std::nullopt;
  std::set<fs::path> folders;
  for (const auto& value : *values) {
    const auto track = database::parse_camera_track(value);
    if (!track) return std::nullopt;
    const fs::path parent = fs::path(track->camera_path).parent_path();
    if (!parent.empty()) folders.insert(components_of(parent));
  }
  return folders;
}

void remove_orphaned_camera_tracks(const Core& core) {
  const Clock::time_point now = Clock::now();
  const auto referenced = referenced_camera_folders(*core.db);
  if (!referenced) return;
  const auto entries = entries_of(core.paths.camera_tracks_dir);
  if (!entries) return;
  for (const auto& entry : *entries) {
    std::error_code ec;
    if (!fs::is_directory(fs::status(entry, ec)) || !older_than(entry, now, kCameraTrackAge)) continue;
    if (referenced->contains(components_of(entry))) continue;
    log::info("kovane_capture_lib::core", "removing an orphaned camera track folder");
    // A link is removed itself, never followed.
    fs::remove_all(entry, ec);
  }
}

// Every stored document that can name a file of the media folder, joined into one text: the
// project documents, the editor documents kept with screenshots and recordings, and the style
// presets. None when any of them cannot be read or is not JSON.
std::optional<std::string> media_search_text(database::Db& db) {
  std::string joined;
  for (const char* query : {"SELECT document_json FROM projects", "SELECT document_json FROM annotation_projects"}) {
    const auto documents = column_texts(db, query);
    if (!documents) return std::nullopt;
    for (const auto& document : *documents) {
      if (!nlohmann::json::accept(document)) return std::nullopt;
      joined += document;
    }
  }
  const auto presets = settings::get_app_setting(db, "style_presets");
  if (!presets) return std::nullopt;
  if (*presets) {
    if (!nlohmann::json::accept(**presets)) return std::nullopt;
    joined += **presets;
  }
  return joined;
}

void remove_unused_media(const Core& core) {
  const Clock::time_point now = Clock::now();
  const auto search_text = media_search_text(*core.db);
  if (!search_text) return;
  const auto entries = entries_of(core.paths.media_dir);
  if (!entries) return;
  for (const auto& entry : *entries) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(entry, ec)) || !older_than(entry, now, kMediaAge)) continue;
    const std::string name = lossy_text(entry.filename());
    if (name.empty() || search_text->find(name) != std::string::npos) continue;
    log::info("kovane_capture_lib::media", "removing a media file nothing uses any more");
    fs::remove(entry, ec);
  }
}

std::optional<Clock::duration> thumbnail_age_limit(settings::TempCleanup cleanup) {
  switch (cleanup) {
    case settings::TempCleanup::Never: return std::nullopt;
    case settings::TempCleanup::Days30: return std::chrono::seconds(2592000);
    case settings::TempCleanup::Days90: return std::chrono::seconds(7776000);
    case settings::TempCleanup::Year1: return std::chrono::seconds(31536000);
  }
  return std::nullopt;
}

void remove_old_thumbnails(const Core& core) {
  const Clock::time_point now = Clock::now();
  const auto limit = thumbnail_age_limit(settings::settings_snapshot(core).storage.temp_cleanup);
  if (!limit) return;
  const auto paths = column_texts(*core.db,
                                  "SELECT thumbnail_path FROM recordings WHERE thumbnail_path IS NOT NULL "
                                  "UNION SELECT thumbnail_path FROM screenshots WHERE thumbnail_path IS NOT NULL");
  if (!paths) return;
  const std::set<std::string> referenced(paths->begin(), paths->end());
  const auto entries = entries_of(core.paths.thumbnails_dir);
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (!older_than(entry, now, *limit)) continue;
    const std::string full = lossy_text(core.paths.thumbnails_dir / entry.filename());
    // unlink never removes a folder, empty or not.
    if (!referenced.contains(full)) ::unlink(entry.c_str());
  }
}

// Every folder the program writes working files in: its own, each session's and camera track's,
// and the user's recordings and screenshots folders.
std::vector<fs::path> working_folders(const Core& core) {
  const LibraryPaths& p = core.paths;
  std::vector<fs::path> folders{p.sessions_dir,       p.cursor_tracks_dir,      p.keystroke_tracks_dir,
                                p.clean_captures_dir, p.camera_tracks_dir,      p.media_dir,
                                p.thumbnails_dir,     p.cache_dir / "clipboard"};
  for (const fs::path& parent : {p.sessions_dir, p.camera_tracks_dir}) {
    if (auto entries = entries_of(parent)) {
      for (const auto& entry : *entries) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(entry, ec))) folders.push_back(entry);
      }
    }
  }
  const settings::Settings settings = settings::settings_snapshot(core);
  folders.emplace_back(settings.storage.recordings_dir);
  folders.emplace_back(settings.storage.screenshots_dir);
  return folders;
}

void remove_crash_leftovers(const Core& core) {
  const auto folders = working_folders(core);
  if (const std::size_t removed = filesystem::sweep_crash_leftovers(folders); removed > 0) {
    log::info("kovane_capture_lib::core", "removed {} working file(s) an unexpected exit left behind", removed);
  }
}

}  // namespace

void cleanup_orphans(const Core& core) {
  // Before the session folders are looked at: a leftover alone keeps its folder from being empty.
  remove_crash_leftovers(core);
  remove_empty_session_folders(core);
  exports::sweep_working_folders(core);
  if (!core.db) return;
  remove_orphaned_camera_tracks(core);
  remove_unused_media(core);
  remove_old_thumbnails(core);
}

}  // namespace kovane
