/*
 * Brings the side files of a finished capture out of its session folder and writes the library row
 * that refers to them. The keep functions answer with the paths the files ended up at, which the
 * caller can put into a NewRecording; store_recording takes those paths as given, so the moves
 * have to come first. A side track that can't be kept is logged or passed over and answered as
 * empty, so it costs the recording its track but not its row. In store_recording a failed insert
 * is the one error a caller sees.
 */
#include "recorder/store.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "core/timestamp.h"
#include "core/uuid.h"
#include "database/transaction.h"
#include "filesystem/file_size.h"
#include "filesystem/move_file.h"
#include "filesystem/within_dir.h"
#include "logging/log.h"
#include "logging/stop_trace.h"
#include "platform/host.h"
#include "video/thumbnails.h"

namespace kovane::recorder {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kovane_capture_lib::recorder";

// Missing, unreadable and zero-byte files all give an empty answer, so callers can treat them
// alike as nothing worth keeping.
std::optional<std::uint64_t> content_size(const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size == 0) return std::nullopt;
  return size;
}

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The recording as its row now reads, from the values just inserted.
database::Recording inserted_recording(const NewRecording& v, std::string id, std::uint64_t bitrate,
                                       std::optional<std::string> thumbnail, std::string now) {
  database::Recording r;
  r.id = std::move(id);
  r.file_path = v.file_path;
  r.title = v.title;
  r.duration = v.duration;
  r.width = v.width;
  r.height = v.height;
  r.fps = v.fps;
  r.codec = v.codec;
  r.bitrate = bitrate;
  r.file_size = v.file_size;
  r.audio_enabled = v.audio_enabled;
  r.microphone_enabled = v.microphone_enabled;
  r.camera_enabled = v.camera_enabled;
  r.thumbnail_path = std::move(thumbnail);
  r.cursor_track_path = v.cursor_track_path;
  r.cursor_drawn = v.cursor_drawn;
  r.edit_file_path = v.file_path;
  r.stored_camera_track = v.camera_track;
  // stored_camera_track repeats what the row holds, while camera_track goes through
  // camera_track_if_present and may come back empty; the size is then left unset.
  r.camera_track = database::camera_track_if_present(v.camera_track);
  if (r.camera_track)
    r.camera_track_size =
        filesystem::size_or_zero(r.camera_track->screen_path) + filesystem::size_or_zero(r.camera_track->camera_path);
  r.device_kind = v.device_kind;
  std::error_code ec;
  // The row keeps the keystroke track either way; it is only reported here while its file exists.
  if (v.keystroke_track && fs::is_regular_file(v.keystroke_track->path, ec)) r.keystroke_track = v.keystroke_track;
  r.status = v.status;
  r.file_exists = fs::is_regular_file(v.file_path, ec);
  // Copied here and moved on the next line. The other way round, created_at would be read from a
  // moved-from string.
  r.created_at = now;
  r.updated_at = std::move(now);
  return r;
}

}  // namespace

std::optional<std::string> keep_cursor_track(const Core& core, std::string_view session_id,
                                             const fs::path& session_folder) {
  const fs::path track = session_folder / "cursor.jsonl";
  const fs::path kept = core.paths.cursor_tracks_dir / (std::string(session_id) + ".jsonl");
  if (!content_size(track)) {
    // A finish cut short by a crash may have kept it already.
    std::error_code ec;
    // symlink_status looks at the entry itself, so a dangling link still counts as present. The
    // kept file is answered only when the session folder has no such entry any more and the kept
    // one has content; an empty track that is still there is deleted below instead.
    if (!fs::exists(fs::symlink_status(track, ec)) && content_size(kept)) return kept.string();
    remove_quietly(track);
    return std::nullopt;
  }
  if (auto moved = filesystem::move_file(track, kept); !moved) {
    log::warn(kTarget, "cursor track could not be kept: {}", display_name(moved.error().code));
    return std::nullopt;
  }
  return kept.string();
}

std::optional<database::CameraTrack> keep_camera_track(const Core& core, std::string_view session_id,
                                                       const NativeCameraTrack& track,
                                                       const CameraOverlayConfig& camera) {
  // The paths come from the capture's own report, so each is accepted only inside the sessions
  // folder and with content. One unusable file gives up the pair, because neither half is kept
  // alone.
  const auto usable = [&](const std::string& path) {
    return filesystem::is_within_dir(path, core.paths.sessions_dir) && content_size(path);
  };
  if (!usable(track.screen_path) || !usable(track.camera_path)) {
    log::warn(kTarget, "camera track incomplete; keeping only the burned-in recording");
    return std::nullopt;
  }
  const fs::path folder = core.paths.camera_tracks_dir / std::string(session_id);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    log::warn(kTarget, "camera track folder could not be made: {}", app_error_from_io(ec).display());
    return std::nullopt;
  }
  const fs::path screen_name = fs::path(track.screen_path).filename();
  // A path ending in a separator has no file name, and folder / "" would then name the folder
  // itself as the target.
  if (screen_name.empty()) return std::nullopt;
  const fs::path screen = folder / screen_name;
  const fs::path camera_file = folder / "camera.mp4";
  // The screen file keeps its own name, and with it its extension, while the camera file is always
  // called camera.mp4.
  for (const auto& [from, to] :
       {std::pair{fs::path(track.screen_path), screen}, std::pair{fs::path(track.camera_path), camera_file}}) {
    if (auto moved = filesystem::move_file(from, to); !moved) {
      log::warn(kTarget, "camera track could not be kept: {}", display_name(moved.error().code));
      // If the second move fails, the screen file has already arrived, so both targets are deleted
      // and no half pair stays behind. fs::remove takes the folder only when it is empty, and its
      // error is ignored.
      remove_quietly(camera_file);
      remove_quietly(screen);
      fs::remove(folder, ec);
      return std::nullopt;
    }
  }
  // Done once both files are in place, so a failed move never opens the folder. A core without a
  // host skips it.
  if (core.host) core.host->allow_media_path(folder.string());
  return database::CameraTrack{.screen_path = screen.string(),
                               .camera_path = camera_file.string(),
                               .width = track.width,
                               .height = track.height,
                               .mirror = camera.mirror,
                               .position = camera.position,
                               .shape = camera.shape,
                               .size = camera.size,
                               .hidden = [&] {
                                 std::vector<database::TimeRange> hidden;
                                 for (const auto& range : track.hidden) hidden.push_back({range.start, range.end});
                                 return hidden;
                               }()};
}

void remove_camera_track_parts(const fs::path& session_folder) {
  std::error_code ec;
  // The error_code forms keep the iteration from throwing. A missing folder sets ec at
  // construction, so the body never runs, and a failing step ends the loop.
  for (fs::directory_iterator it(session_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The dot belongs to the prefix: "screen.mov" matches, "screenshot.png" does not.
    if (name == "camera.mp4" || name.starts_with("screen.")) remove_quietly(it->path());
  }
}

// For example, 7,500,000 bytes over 60 seconds give 7,500,000 × 8 ÷ 60 = 1,000,000 bits per
// second.
std::uint64_t stored_bitrate(std::uint64_t given, std::uint64_t file_size, double duration) {
  if (given > 0) return given;
  // Written as a negation so that NaN is caught along with zero and negative durations.
  if (!(duration > 0)) return 0;
  const double bits = static_cast<double>(file_size) * 8 / duration;
  // The literal is 2^64. Converting a double of that size or more to a 64-bit integer is
  // undefined, so it is capped first; a tiny duration that drives the quotient to infinity ends
  // here too.
  if (bits >= 18'446'744'073'709'551'615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bits);
}

runtime::Task<AppResult<database::Recording>> store_recording(CoreRef core, NewRecording v) {
  std::string id = new_uuid_v4();
  // The identifier is made first because the thumbnail is made under it. The await happens before
  // the database is entered, so no transaction is open while the picture is being produced. A
  // recording without a thumbnail is stored all the same.
  std::optional<std::string> thumbnail = co_await video::generate_thumbnail(core, v.file_path, id, v.duration);
  log::stop_mark("thumbnail made");
  const std::uint64_t bitrate = stored_bitrate(v.bitrate, v.file_size, v.duration);
  const std::string now = timestamp_now();
  const std::optional<std::string> camera_json =
      v.camera_track ? std::optional(database::serialize_camera_track(*v.camera_track)) : std::nullopt;
  const std::optional<std::string> keystroke_json =
      v.keystroke_track ? std::optional(database::serialize_keystroke_track(*v.keystroke_track)) : std::nullopt;

  auto stored = core->db->with([&](database::Connection& connection) {
    // The bound values follow the order of the placeholders, not of the columns: favorite is a
    // literal 0 without a placeholder, and ?17 fills both created_at and updated_at, so a new row
    // has equal times. A new column needs its place in all three lists.
    return database::in_transaction(connection, [&]() -> database::SqlStatus {
      auto stmt = connection.prepare(
          "INSERT INTO recordings (id, session_id, source_recording_id, file_path, title, duration, width, height, "
          "fps, codec, bitrate, file_size, audio_enabled, microphone_enabled, camera_enabled, thumbnail_path, "
          "favorite, created_at, updated_at, status, cursor_track_path, cursor_drawn, camera_track, device_kind, "
          "keystroke_track) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, 0, ?17, "
          "?17, ?18, ?19, ?20, ?21, ?22, ?23)");
      if (!stmt) return std::unexpected(stmt.error());
      if (auto bound = stmt->bind_all(
              id, v.session_id, v.source_recording_id, v.file_path, v.title, v.duration,
              static_cast<std::int64_t>(v.width), static_cast<std::int64_t>(v.height), v.fps, v.codec,
              static_cast<std::int64_t>(std::min<std::uint64_t>(bitrate, std::numeric_limits<std::int64_t>::max())),
              static_cast<std::int64_t>(std::min<std::uint64_t>(v.file_size, std::numeric_limits<std::int64_t>::max())),
              v.audio_enabled, v.microphone_enabled, v.camera_enabled, thumbnail, now,
              database::recording_status_word(v.status), v.cursor_track_path, v.cursor_drawn, camera_json,
              v.device_kind, keystroke_json);
          !bound) {
        return std::unexpected(bound.error());
      }
      if (auto done = stmt->run(); !done) return done;
      if (v.config_json) {
        auto settings = connection.execute("INSERT INTO recording_settings (recording_id, config_json) VALUES (?1, ?2)",
                                           id, *v.config_json);
        if (!settings) return std::unexpected(settings.error());
      }
      return {};
    });
  });
  if (!stored) co_return std::unexpected(database::app_error_from_sqlite(stored.error()));

  // Read back through the ordinary query, so the caller gets the recording in the form any later
  // reader of the row would.
  auto read = database::recording_by_id(*core->db, id);
  if (read) co_return std::move(*read);
  log::warn(kTarget, "stored recording could not be read back ({}); answering from what was stored",
            read.error().display());
  co_return inserted_recording(v, std::move(id), bitrate, std::move(thumbnail), now);
}

}  // namespace kovane::recorder
