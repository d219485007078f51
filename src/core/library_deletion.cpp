/*
 * Deletes library items so that a process killed midway can be put right: an entry is journaled,
 * the file goes to the Trash, then the row is deleted. At start-up each entry still pending is
 * settled by whether a file is at its path. The side files are named by the row, so settling reads
 * the row before deleting it and removes them afterwards. trash_and_delete does not touch side
 * files itself.
 */
#include "core/library_deletion.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "filesystem/trash_leftovers.h"
#include "filesystem/within_dir.h"
#include "logging/log.h"
#include "platform/native/invoker.h"
#include "platform/native/requests.h"
#include "screenshots/edit.h"

namespace kovane {
namespace {

namespace fs = std::filesystem;
using database::TrashItem;

constexpr std::string_view kTarget = "kovane_capture_lib::database";

// Anything at the path, links followed.
bool exists_following_links(const std::string& path) {
  // A link whose target is missing counts as nothing there.
  struct stat facts {};
  return ::stat(path.c_str(), &facts) == 0;
}

// Does nothing for an absent path or one outside `folder`, so a row naming a file elsewhere cannot
// get that file removed. The error_code form keeps a missing file or a refused removal from
// throwing.
void remove_side_file(const std::optional<std::string>& path, const fs::path& folder) {
  if (!path || !filesystem::is_within_dir(*path, folder)) return;
  std::error_code ignored;
  fs::remove(*path, ignored);
}

// A camera track's file, then its folder when that is now empty. The folder must itself lie
// below the camera-tracks folder, never be it.
void remove_camera_file(const std::string& path, const fs::path& folder) {
  if (!filesystem::is_within_dir(path, folder)) return;
  std::error_code ignored;
  fs::remove(path, ignored);
  const fs::path parent = fs::path(path).parent_path();
  // For a file lying directly in the camera-tracks folder the parent is that folder itself.
  // Comparing the canonical forms recognises it even when the two paths spell it differently, for
  // example through a link.
  if (filesystem::is_within_dir(parent, folder) &&
      fs::weakly_canonical(parent, ignored) != fs::weakly_canonical(folder, ignored)) {
    fs::remove(parent, ignored);  // only an empty folder is removed
  }
}

// Ends one entry a previous run left: the row read first, for its side files.
void settle(const Core& core, const database::PendingTrash& entry) {
  if (exists_following_links(entry.file_path)) {
    // The Trash may have written its entry for the file before the file was to move in.
    if (filesystem::remove_unfinished_trash_entries(entry.file_path) > 0) {
      log::info(kTarget, "removed the Trash entry of a deletion that an unexpected exit had cut short");
    }
    // The item stays, so its entry has to go; otherwise a later start, finding the file gone for
    // some other reason, would delete the row.
    if (auto forgotten = database::forget_trash(*core.db, entry.kind, entry.id); !forgotten) {
      log::warn(kTarget, "an unfinished deletion could not be forgotten: {}", forgotten.error().display());
    }
    return;
  }
  // Both stay empty when the row cannot be read; the deletion is then still completed, only
  // without side files.
  std::optional<database::Recording> recording;
  std::optional<database::Screenshot> screenshot;
  if (entry.kind == TrashItem::Recording) {
    if (auto row = database::recording_by_id(*core.db, entry.id)) recording = std::move(*row);
  } else if (auto row = database::screenshot_by_id(*core.db, entry.id)) {
    screenshot = std::move(*row);
  }
  // The side files wait for the row: if deleting it fails, the row still names them, and the early
  // return leaves them in place.
  if (auto deleted = database::delete_trashed_row(*core.db, entry.kind, entry.id); !deleted) {
    log::warn(kTarget, "an unfinished deletion could not be completed: {}", deleted.error().display());
    return;
  }
  if (recording) remove_recording_side_files(core, *recording);
  if (screenshot) remove_screenshot_side_files(core, *screenshot);
  log::info(kTarget, "completed a deletion that an unexpected exit had cut short");
}

}  // namespace

// With nothing at the path, the journal and the Trash are skipped and only the row goes, so an
// item whose file has already vanished can still be deleted.
runtime::Task<AppStatus> trash_and_delete(CoreRef core, TrashItem kind, std::string id, std::string file_path) {
  if (exists_following_links(file_path)) {
    // The entry must be written before the move, since it is what tells
    // settle_interrupted_deletions about a move that was cut short. If it cannot be written,
    // nothing is moved.
    if (auto noted = database::journal_trash(*core->db, kind, id, file_path); !noted) co_return noted;
    auto trashed = co_await native::native_call(core->native, "move_to_trash", native::path_params(file_path));
    // The file was not moved, so the entry is withdrawn. Should that fail as well, the next start
    // finds the file at its path and drops the entry then.
    if (!trashed) {
      (void)database::forget_trash(*core->db, kind, id);
      co_return std::unexpected(std::move(trashed.error()));
    }
  }
  // A failure here leaves the entry, and the next start completes the deletion.
  co_return database::delete_trashed_row(*core->db, kind, id);
}

void remove_recording_side_files(const Core& core, const database::Recording& recording) {
  const LibraryPaths& paths = core.paths;
  remove_side_file(recording.thumbnail_path, paths.thumbnails_dir);
  remove_side_file(recording.cursor_track_path, paths.cursor_tracks_dir);
  if (recording.keystroke_track) remove_side_file(recording.keystroke_track->path, paths.keystroke_tracks_dir);
  remove_side_file(recording.raw_file_path, paths.clean_captures_dir);
  // When both files share a folder, the first call leaves it, as it is not yet empty, and the
  // second removes it.
  if (recording.stored_camera_track) {
    remove_camera_file(recording.stored_camera_track->screen_path, paths.camera_tracks_dir);
    remove_camera_file(recording.stored_camera_track->camera_path, paths.camera_tracks_dir);
  }
}

void remove_screenshot_side_files(const Core& core, const database::Screenshot& screenshot) {
  remove_side_file(screenshot.thumbnail_path, core.paths.thumbnails_dir);
  const fs::path original = screenshots::original_copy_path(core, screenshot.id);
  remove_side_file(original.string(), original.parent_path());
}

void settle_interrupted_deletions(const Core& core) {
  auto pending = database::pending_trash(*core.db);
  if (!pending) {
    log::warn(kTarget, "unfinished deletions could not be read: {}", pending.error().display());
    return;
  }
  // settle logs its own failures and returns, so one entry that cannot be settled does not hold
  // back those after it.
  for (const auto& entry : *pending) settle(core, entry);
}

}  // namespace kovane
