#pragma once

// One recording of the library as the program handles it: its row in `recordings`, enriched
// with facts read from the disk at the moment of the read. Never cached.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"
#include "database/file_facts.h"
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

// One row of kRecordingSelect as stored, its texts left in the statement (valid until the next
// step). The three JSON columns are still text here.
struct RecordingRow {
  std::string_view id;
  std::string_view file_path;
  std::string_view title;
  double duration = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;
  std::string_view codec;
  std::uint64_t bitrate = 0;
  std::uint64_t file_size = 0;
  bool audio_enabled = false;
  bool microphone_enabled = false;
  bool camera_enabled = false;
  std::optional<std::string_view> thumbnail_path;
  bool favorite = false;
  RecordingStatus status = RecordingStatus::Failed;
  std::string_view created_at;
  std::string_view updated_at;
  std::optional<std::string_view> cursor_track_path;
  bool cursor_drawn = false;
  std::optional<std::string_view> raw_file_path;
  std::optional<std::string_view> camera_track;
  std::optional<std::string_view> device_kind;
  std::optional<std::string_view> keystroke_track;
  bool zoomed = false;
  std::optional<std::string_view> baked_zooms;
};

// Reads the 26 columns in order; the first column that cannot be read is the error.
SqlResult<RecordingRow> read_recording_row(const Statement& row);

// What the disk says about a row's files at the moment of the read.
struct RecordingFiles {
  bool file_exists = false;
  std::optional<CameraTrack> stored_camera_track;  // the column as stored, files or not
  std::optional<CameraTrack> camera_track;         // only when both of its files exist
  std::uint64_t camera_track_size = 0;
  std::optional<KeystrokeTrack> keystroke_track;  // only when its file exists
  std::string_view edit_file_path;                // a view of the row's file_path or raw_file_path
};

// `facts` answers for the many rows of one listing at once.
RecordingFiles look_at_files(const RecordingRow& row, FileFacts& facts);

// Maps one row of kRecordingSelect; the first column that cannot be read is the error.
SqlResult<Recording> recording_from_row(const Statement& row);
SqlResult<Recording> recording_from_row(const Statement& row, FileFacts& facts);

// One recording by id, whatever its status, on a connection whose mutex the caller holds.
SqlResult<Recording> find_recording(Connection& connection, std::string_view id);

// One recording by id under the library mutex: NotFound "The item could not be found." when no
// row has it, Database for every other failure.
AppResult<Recording> recording_by_id(Db& db, std::string_view id);

// Whether a row of the library names this file, whatever its status; a failed look-up answers yes,
// so that a name is never given out on a guess.
bool library_holds_file(Db& db, const std::filesystem::path& path);

// library_holds_file as the test a free output name must also pass.
std::function<bool(const std::filesystem::path&)> held_by_library(Db& db);

}  // namespace kovane::database
