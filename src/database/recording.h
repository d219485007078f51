#pragma once

// One recording of the library as the program handles it: its row in `recordings`, enriched
// with facts read from the disk at the moment of the read. Never cached.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"
#include "database/recording_tracks.h"
#include "errors/app_error.h"

namespace kovane::database {

enum class RecordingStatus : std::uint8_t {
  Preparing,
  Recording,
  Paused,
  Stopping,
  Processing,
  Completed,
  Failed,
  Recovered,
  Deleted,
};

std::string_view recording_status_word(RecordingStatus status);
// The exact lower-case word; anything else reads as failed.
RecordingStatus recording_status_variant(std::string_view word);

struct Recording {
  std::string id;
  std::string file_path;
  std::string title;
  double duration = 0;  // seconds
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
  std::string codec;
  std::uint64_t bitrate = 0;
  std::uint64_t file_size = 0;
  bool audio_enabled = false;
  bool microphone_enabled = false;
  bool camera_enabled = false;
  std::optional<std::string> thumbnail_path;
  std::optional<std::string> cursor_track_path;
  bool cursor_drawn = false;
  std::optional<std::string> raw_file_path;
  bool zoomed = false;
  std::string edit_file_path;               // the file the editor plays
  std::optional<CameraTrack> camera_track;  // only when both of its files exist
  std::uint64_t camera_track_size = 0;
  std::optional<std::string> device_kind;
  std::optional<KeystrokeTrack> keystroke_track;  // only when its file exists
  bool favorite = false;
  RecordingStatus status = RecordingStatus::Failed;
  bool file_exists = false;
  std::string created_at;
  std::string updated_at;
  // Not part of the JSON:
  std::optional<CameraTrack> stored_camera_track;  // the column as stored, files or not
  std::optional<std::vector<ZoomSegment>> baked_zooms;
};

// The 26 columns every read of recordings selects, from `recordings` under the alias r. Callers
// append their own WHERE and ORDER BY clauses.
extern const std::string_view kRecordingSelect;

// Maps one row of kRecordingSelect; the first column that cannot be read is the error.
SqlResult<Recording> recording_from_row(const Statement& row);

// One recording by id, whatever its status, on a connection whose mutex the caller holds.
SqlResult<Recording> find_recording(Connection& connection, std::string_view id);

// One recording by id under the library mutex: NotFound "The item could not be found." when no
// row has it, Database for every other failure.
AppResult<Recording> recording_by_id(Db& db, std::string_view id);

}  // namespace kovane::database
