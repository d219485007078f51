/*
 * Turns rows of the recordings table into Recording values and answers lookups by id and by file
 * path. A row passes through two stages: read_recording_row takes the columns as they are, then
 * look_at_files checks the disk and settles what depends on it, such as which file to edit and
 * which side tracks are still usable. recording_from_row joins both into a value that owns its
 * text. The select text, the Column enum and the reader must agree on the column order.
 */
#include "database/recording.h"

#include <sqlite3.h>

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "database/columns.h"
#include "filesystem/file_size.h"

namespace kovane::database {
namespace {

// The position of a word is the numeric value of its RecordingStatus, and both conversions below
// rely on that. A new status needs the same place in the enum and here, and must be allowed by the
// CHECK on the table.
constexpr std::array<std::string_view, 9> kStatusWords{
    "preparing", "recording", "paused", "stopping", "processing", "completed", "failed", "recovered", "deleted",
};

// Zero-based positions in kRecordingSelect, from kId at 0 to kBakedZooms at 25. A column inserted
// in the middle of one and not the other shifts every later read.
enum Column : int {
  kId,
  kFilePath,
  kTitle,
  kDuration,
  kWidth,
  kHeight,
  kFps,
  kCodec,
  kBitrate,
  kFileSize,
  kAudioEnabled,
  kMicrophoneEnabled,
  kCameraEnabled,
  kThumbnailPath,
  kFavorite,
  kStatus,
  kCreatedAt,
  kUpdatedAt,
  kCursorTrackPath,
  kCursorDrawn,
  kRawFilePath,
  kCameraTrack,
  kDeviceKind,
  kKeystrokeTrack,
  kZoomed,
  kBakedZooms,
};

// Refuses what does not fit 32 unsigned bits instead of letting the cast wrap: 4294967295 passes,
// while -1 and 4294967296 give a mismatch error that names the column.
SqlResult<std::uint32_t> read_dimension(const Statement& row, int index) {
  auto value = read_integer_column(row, index);
  if (!value) return std::unexpected(value.error());
  if (*value < 0 || *value > 4294967295LL) {
    return std::unexpected(SqliteError{
        SQLITE_MISMATCH, SQLITE_MISMATCH,
        fmt::format("integer {} out of range at index: {}, name: {}", *value, index, row.column_name(index))});
  }
  return static_cast<std::uint32_t>(*value);
}

// A negative size reads as 0 and does not fail the row; cast directly, -1 would become
// 18446744073709551615.
SqlResult<std::uint64_t> read_size(const Statement& row, int index) {
  auto value = read_integer_column(row, index);
  if (!value) return std::unexpected(value.error());
  return *value < 0 ? 0 : static_cast<std::uint64_t>(*value);
}

// Only an unreadable column is an error here; an unknown word still gives a status, Failed.
SqlResult<RecordingStatus> read_status(const Statement& row, int index) {
  auto word = read_text_view(row, index);
  if (!word) return std::unexpected(word.error());
  return recording_status_variant(*word);
}

// A stored JSON column that cannot be read counts as NULL.
template <class T, class Parse>
std::optional<T> parsed(const std::optional<std::string_view>& text, Parse parse) {
  if (!text) return std::nullopt;
  auto value = parse(*text);
  if (!value) return std::nullopt;
  return std::optional<T>(std::move(*value));
}

// SQLite's column text lasts only until the statement steps, resets or is finalized, so text kept
// in a Recording has to be copied. NULL stays nullopt.
std::optional<std::string> owned(const std::optional<std::string_view>& text) {
  return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

}  // namespace

// The alias r is part of the contract: callers append clauses such as "WHERE r.id = ?1".
const std::string_view kRecordingSelect =
    "SELECT r.id, r.file_path, r.title, r.duration, r.width, r.height, r.fps, r.codec, r.bitrate, r.file_size, "
    "r.audio_enabled, r.microphone_enabled, r.camera_enabled, r.thumbnail_path, r.favorite, r.status, "
    "r.created_at, r.updated_at, r.cursor_track_path, r.cursor_drawn, r.raw_file_path, r.camera_track, "
    "r.device_kind, r.keystroke_track, r.zoomed, r.baked_zooms FROM recordings r";

// Indexes without a range check, so the status must be one of the nine enumerators.
std::string_view recording_status_word(RecordingStatus status) {
  return kStatusWords[static_cast<std::size_t>(status)];
}

// The match is exact and case-sensitive: "paused" gives the status at index 2, "Paused" falls
// through to Failed.
RecordingStatus recording_status_variant(std::string_view word) {
  for (std::size_t i = 0; i < kStatusWords.size(); ++i) {
    if (kStatusWords[i] == word) return static_cast<RecordingStatus>(i);
  }
  return RecordingStatus::Failed;
}

// Touches no files. The statement must stand on a row of kRecordingSelect, and must not be stepped
// while view-typed fields of the result are in use.
SqlResult<RecordingRow> read_recording_row(const Statement& row) {
  RecordingRow r;
  // Each read returns the first column that cannot be read.
#define KOVANE_COLUMN(target, reader, index)             \
  do {                                                   \
    auto value_ = reader(row, index);                    \
    if (!value_) return std::unexpected(value_.error()); \
    (target) = *value_;                                  \
  } while (false)

  KOVANE_COLUMN(r.id, read_text_view, kId);
  KOVANE_COLUMN(r.file_path, read_text_view, kFilePath);
  KOVANE_COLUMN(r.title, read_text_view, kTitle);
  KOVANE_COLUMN(r.duration, read_real_column, kDuration);
  KOVANE_COLUMN(r.width, read_dimension, kWidth);
  KOVANE_COLUMN(r.height, read_dimension, kHeight);
  KOVANE_COLUMN(r.fps, read_real_column, kFps);
  KOVANE_COLUMN(r.codec, read_text_view, kCodec);
  KOVANE_COLUMN(r.bitrate, read_size, kBitrate);
  KOVANE_COLUMN(r.file_size, read_size, kFileSize);
  KOVANE_COLUMN(r.audio_enabled, read_bool_column, kAudioEnabled);
  KOVANE_COLUMN(r.microphone_enabled, read_bool_column, kMicrophoneEnabled);
  KOVANE_COLUMN(r.camera_enabled, read_bool_column, kCameraEnabled);
  KOVANE_COLUMN(r.thumbnail_path, read_optional_text_view, kThumbnailPath);
  KOVANE_COLUMN(r.favorite, read_bool_column, kFavorite);
  KOVANE_COLUMN(r.status, read_status, kStatus);
  KOVANE_COLUMN(r.created_at, read_text_view, kCreatedAt);
  KOVANE_COLUMN(r.updated_at, read_text_view, kUpdatedAt);
  KOVANE_COLUMN(r.cursor_track_path, read_optional_text_view, kCursorTrackPath);
  KOVANE_COLUMN(r.cursor_drawn, read_bool_column, kCursorDrawn);
  KOVANE_COLUMN(r.raw_file_path, read_optional_text_view, kRawFilePath);
  KOVANE_COLUMN(r.camera_track, read_optional_text_view, kCameraTrack);
  KOVANE_COLUMN(r.device_kind, read_optional_text_view, kDeviceKind);
  KOVANE_COLUMN(r.keystroke_track, read_optional_text_view, kKeystrokeTrack);
  KOVANE_COLUMN(r.zoomed, read_bool_column, kZoomed);
  KOVANE_COLUMN(r.baked_zooms, read_optional_text_view, kBakedZooms);
#undef KOVANE_COLUMN
  return r;
}

// Works out everything that depends on the disk, so a result describes the moment of the call and
// can differ between two reads of an unchanged row.
RecordingFiles look_at_files(const RecordingRow& row, FileFacts& facts) {
  RecordingFiles files;
  files.file_exists = facts.is_regular_file(row.file_path);
  files.keystroke_track = parsed<KeystrokeTrack>(row.keystroke_track, parse_keystroke_track);
  // A track whose side file is gone counts as absent. This must come before the choice of edit
  // file below, which looks at the track.
  if (files.keystroke_track && !facts.is_regular_file(files.keystroke_track->path)) files.keystroke_track.reset();
  // With labels baked in and a raw file stored, editing starts from the raw file, so that the
  // labels are not already in the picture. A recording with a raw file but no baked labels is
  // edited from file_path, and so is one whose label file is missing.
  const bool labels_drawn_in = files.keystroke_track && files.keystroke_track->baked.has_value();
  files.edit_file_path = labels_drawn_in && row.raw_file_path ? *row.raw_file_path : row.file_path;
  // Two versions are kept: the track as the row states it, and the one that passes the presence
  // check. The size is counted for the second only and otherwise keeps its initial value.
  files.stored_camera_track = parsed<CameraTrack>(row.camera_track, parse_camera_track);
  // Camera files sit in a folder of their own per recording: asked for one by one.
  files.camera_track = camera_track_if_present(files.stored_camera_track);
  if (files.camera_track) {
    files.camera_track_size = filesystem::size_or_zero(files.camera_track->screen_path) +
                              filesystem::size_or_zero(files.camera_track->camera_path);
  }
  return files;
}

// Only a column that cannot be read fails the conversion; missing files and unreadable JSON just
// leave their fields empty or false. The caller supplies the FileFacts, so one object can serve
// all rows of a list.
SqlResult<Recording> recording_from_row(const Statement& row, FileFacts& facts) {
  auto read = read_recording_row(row);
  if (!read) return std::unexpected(read.error());
  const RecordingRow& v = *read;
  RecordingFiles files = look_at_files(v, facts);
  Recording r;
  r.id = v.id;
  r.file_path = v.file_path;
  r.title = v.title;
  r.duration = v.duration;
  r.width = v.width;
  r.height = v.height;
  r.fps = v.fps;
  r.codec = v.codec;
  r.bitrate = v.bitrate;
  r.file_size = v.file_size;
  r.audio_enabled = v.audio_enabled;
  r.microphone_enabled = v.microphone_enabled;
  r.camera_enabled = v.camera_enabled;
  r.thumbnail_path = owned(v.thumbnail_path);
  r.cursor_track_path = owned(v.cursor_track_path);
  r.cursor_drawn = v.cursor_drawn;
  r.raw_file_path = owned(v.raw_file_path);
  r.zoomed = v.zoomed;
  r.edit_file_path = files.edit_file_path;
  r.camera_track = std::move(files.camera_track);
  r.camera_track_size = files.camera_track_size;
  r.device_kind = owned(v.device_kind);
  r.keystroke_track = std::move(files.keystroke_track);
  r.favorite = v.favorite;
  r.status = v.status;
  r.file_exists = files.file_exists;
  r.created_at = v.created_at;
  r.updated_at = v.updated_at;
  r.stored_camera_track = std::move(files.stored_camera_track);
  r.baked_zooms = parsed<std::vector<ZoomSegment>>(v.baked_zooms, parse_zoom_segments);
  return r;
}

// For single rows: the file checks start from a new FileFacts, with nothing carried over from
// earlier calls.
SqlResult<Recording> recording_from_row(const Statement& row) {
  FileFacts facts;
  return recording_from_row(row, facts);
}

SqlResult<Recording> find_recording(Connection& connection, std::string_view id) {
  auto stmt = connection.prepare(std::string(kRecordingSelect) + " WHERE r.id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind(1, id); !bound) return std::unexpected(bound.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // An unknown id is an error here, unlike load_project, which returns nullopt.
  if (!*row) return std::unexpected(SqliteError::query_returned_no_rows());
  // The conversion happens while stmt is still alive and on its row, which the text views need.
  return recording_from_row(*stmt);
}

AppResult<Recording> recording_by_id(Db& db, std::string_view id) {
  // The file checks of the conversion run inside this callback too, so a slow disk prolongs the
  // use of the connection.
  auto found = db.with([&](Connection& connection) { return find_recording(connection, id); });
  if (!found) return std::unexpected(app_error_from_sqlite(found.error()));
  return std::move(*found);
}

bool library_holds_file(Db& db, const std::filesystem::path& path) {
  auto held = db.with([&](Connection& connection) -> SqlResult<bool> {
    // Compares the path as text with both files of a recording, so the caller must spell it the
    // way it was stored.
    auto stmt = connection.prepare("SELECT 1 FROM recordings WHERE file_path = ?1 OR raw_file_path = ?1 LIMIT 1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind(1, path.string()); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    return *row;
  });
  // A failed query counts as held: a caller that asks before removing or reusing a file is then
  // told to leave it alone.
  return !held || *held;
}

// The returned function keeps a reference to db, so db must outlive it. Each call runs a new query
// and sees the library as it is then.
std::function<bool(const std::filesystem::path&)> held_by_library(Db& db) {
  return [&db](const std::filesystem::path& path) { return library_holds_file(db, path); };
}

}  // namespace kovane::database
