#include "database/recording.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>

#include <fmt/format.h>

#include "database/columns.h"
#include "filesystem/file_size.h"

namespace kovane::database {
namespace {

constexpr std::array<std::string_view, 9> kStatusWords{
    "preparing", "recording", "paused", "stopping", "processing", "completed", "failed", "recovered", "deleted",
};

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

SqlResult<std::uint64_t> read_size(const Statement& row, int index) {
  auto value = read_integer_column(row, index);
  if (!value) return std::unexpected(value.error());
  return *value < 0 ? 0 : static_cast<std::uint64_t>(*value);
}

// Asked once for every row of a listing: a plain stat, without building a path object.
bool is_regular_file(const std::string& path) {
  struct stat facts {};
  return ::stat(path.c_str(), &facts) == 0 && S_ISREG(facts.st_mode);
}

// Reads a stored JSON column; NULL and text that cannot be read both give nullopt.
template <class T, class Parse>
SqlResult<std::optional<T>> read_json_column(const Statement& row, int index, Parse parse) {
  auto text = read_optional_text_column(row, index);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<T>{};
  auto parsed = parse(**text);
  if (!parsed) return std::optional<T>{};
  return std::optional<T>(std::move(*parsed));
}

SqlResult<std::optional<CameraTrack>> read_camera_track(const Statement& row, int index) {
  return read_json_column<CameraTrack>(row, index, parse_camera_track);
}
SqlResult<std::optional<KeystrokeTrack>> read_keystroke_track(const Statement& row, int index) {
  return read_json_column<KeystrokeTrack>(row, index, parse_keystroke_track);
}
SqlResult<std::optional<std::vector<ZoomSegment>>> read_zoom_segments(const Statement& row, int index) {
  return read_json_column<std::vector<ZoomSegment>>(row, index, parse_zoom_segments);
}

}  // namespace

const std::string_view kRecordingSelect =
    "SELECT r.id, r.file_path, r.title, r.duration, r.width, r.height, r.fps, r.codec, r.bitrate, r.file_size, "
    "r.audio_enabled, r.microphone_enabled, r.camera_enabled, r.thumbnail_path, r.favorite, r.status, "
    "r.created_at, r.updated_at, r.cursor_track_path, r.cursor_drawn, r.raw_file_path, r.camera_track, "
    "r.device_kind, r.keystroke_track, r.zoomed, r.baked_zooms FROM recordings r";

std::string_view recording_status_word(RecordingStatus status) {
  return kStatusWords[static_cast<std::size_t>(status)];
}

RecordingStatus recording_status_variant(std::string_view word) {
  for (std::size_t i = 0; i < kStatusWords.size(); ++i) {
    if (kStatusWords[i] == word) return static_cast<RecordingStatus>(i);
  }
  return RecordingStatus::Failed;
}

SqlResult<Recording> recording_from_row(const Statement& row) {
  Recording r;
  // Each read returns the first column that cannot be read.
#define KOVANE_COLUMN(target, reader, index)             \
  do {                                                   \
    auto value_ = reader(row, index);                    \
    if (!value_) return std::unexpected(value_.error()); \
    (target) = std::move(*value_);                       \
  } while (false)

  KOVANE_COLUMN(r.id, read_text_column, kId);
  KOVANE_COLUMN(r.file_path, read_text_column, kFilePath);
  KOVANE_COLUMN(r.title, read_text_column, kTitle);
  KOVANE_COLUMN(r.duration, read_real_column, kDuration);
  KOVANE_COLUMN(r.width, read_dimension, kWidth);
  KOVANE_COLUMN(r.height, read_dimension, kHeight);
  KOVANE_COLUMN(r.fps, read_real_column, kFps);
  KOVANE_COLUMN(r.codec, read_text_column, kCodec);
  KOVANE_COLUMN(r.bitrate, read_size, kBitrate);
  KOVANE_COLUMN(r.file_size, read_size, kFileSize);
  KOVANE_COLUMN(r.audio_enabled, read_bool_column, kAudioEnabled);
  KOVANE_COLUMN(r.microphone_enabled, read_bool_column, kMicrophoneEnabled);
  KOVANE_COLUMN(r.camera_enabled, read_bool_column, kCameraEnabled);
  KOVANE_COLUMN(r.thumbnail_path, read_optional_text_column, kThumbnailPath);
  KOVANE_COLUMN(r.favorite, read_bool_column, kFavorite);
  std::string status;
  KOVANE_COLUMN(status, read_text_column, kStatus);
  r.status = recording_status_variant(status);
  KOVANE_COLUMN(r.created_at, read_text_column, kCreatedAt);
  KOVANE_COLUMN(r.updated_at, read_text_column, kUpdatedAt);
  KOVANE_COLUMN(r.cursor_track_path, read_optional_text_column, kCursorTrackPath);
  KOVANE_COLUMN(r.cursor_drawn, read_bool_column, kCursorDrawn);
  KOVANE_COLUMN(r.raw_file_path, read_optional_text_column, kRawFilePath);
  KOVANE_COLUMN(r.stored_camera_track, read_camera_track, kCameraTrack);
  KOVANE_COLUMN(r.device_kind, read_optional_text_column, kDeviceKind);
  KOVANE_COLUMN(r.keystroke_track, read_keystroke_track, kKeystrokeTrack);
  KOVANE_COLUMN(r.zoomed, read_bool_column, kZoomed);
  KOVANE_COLUMN(r.baked_zooms, read_zoom_segments, kBakedZooms);
#undef KOVANE_COLUMN

  r.file_exists = is_regular_file(r.file_path);
  if (r.keystroke_track && !is_regular_file(r.keystroke_track->path)) r.keystroke_track.reset();
  const bool labels_drawn_in = r.keystroke_track && r.keystroke_track->baked.has_value();
  r.edit_file_path = labels_drawn_in && r.raw_file_path ? *r.raw_file_path : r.file_path;
  r.camera_track = camera_track_if_present(r.stored_camera_track);
  if (r.camera_track) {
    r.camera_track_size =
        filesystem::size_or_zero(r.camera_track->screen_path) + filesystem::size_or_zero(r.camera_track->camera_path);
  }
  return r;
}

SqlResult<Recording> find_recording(Connection& connection, std::string_view id) {
  auto stmt = connection.prepare(std::string(kRecordingSelect) + " WHERE r.id = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind(1, id); !bound) return std::unexpected(bound.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(SqliteError::query_returned_no_rows());
  return recording_from_row(*stmt);
}

AppResult<Recording> recording_by_id(Db& db, std::string_view id) {
  auto found = db.with([&](Connection& connection) { return find_recording(connection, id); });
  if (!found) return std::unexpected(app_error_from_sqlite(found.error()));
  return std::move(*found);
}

}  // namespace kovane::database
