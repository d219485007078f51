#pragma once

// Recovery of interrupted sessions: the journal rows that the start-up sweep marked
// 'interrupted', offered for recovery or discarding. Only 'interrupted' rows whose capture lies
// inside the sessions folder are ever touched.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "database/recording.h"
#include "errors/app_error.h"
#include "recorder/snapshot.h"
#include "runtime/runtime.h"

namespace kovane::database {
class Statement;
}

namespace kovane::recorder::recovery {

// One row of recording_sessions.
struct RecordingSessionRow {
  std::string id;
  std::string state;
  std::optional<std::string> last_state;
  std::string temp_path;
  std::string source_json;
  std::string config_json;
  std::string started_at;
  std::string updated_at;
  std::optional<std::string> recording_id;
  std::optional<std::string> error;
  std::optional<std::string> destination_path;  // where a finish was moving the capture
};

// An unfinished recording as the page lists it.
struct RecoverableSession {
  std::string session_id;
  std::string temp_path;
  std::uint64_t file_size = 0;
  std::string started_at;
  std::string last_state;  // "recording" when the row has none
  std::string source_label;
};

struct LoadedSession {
  RecordingSessionRow row;
  std::filesystem::path capture_path;  // where the capture is now (see current_capture)
};

// The columns in the order read_session_row takes them.
inline constexpr std::string_view kSessionColumns =
    "SELECT id, state, last_state, temp_path, source_json, config_json, started_at, updated_at, recording_id, error, "
    "destination_path FROM recording_sessions";

// Where a session's capture is now: its temp_path, or the journalled destination when a finish
// cut short had moved it there (temp_path gone, a regular file at the destination).
std::filesystem::path current_capture(const RecordingSessionRow& row);

// Reads the current row of a statement that selected kSessionColumns.
RecordingSessionRow read_session_row(const database::Statement& statement);

// The 'interrupted' row with that identifier, checked to lie inside the sessions folder:
// NotFound "The unfinished recording could not be found." or InvalidPath otherwise. A row whose
// session did reach the library is closed first and is then not found.
AppResult<LoadedSession> load_session(const Core& core, std::string_view session_id);

// The interrupted sessions that can be recovered, newest first. Rows whose session did reach the
// library are closed; rows whose capture is missing or empty are marked 'empty' and their
// leftovers in the session folder removed; the running session is left alone.
AppResult<std::vector<RecoverableSession>> list_interrupted_sessions(const Core& core);

// "Display", "Window", "Area 1280×720", "Camera" or "Video capture device".
std::string source_label(const CaptureSource& source);
// The label of a stored source_json text; "Recording" when it does not read as a source.
std::string source_label_of(std::string_view source_json);

// Moves the capture to the Trash (when anything is there) and marks the row 'discarded'. Takes
// the recorder's operation lock for its whole run.
runtime::Task<AppStatus> discard_session(CoreRef core, std::string session_id);

// Turns the session's capture (at `capture`) into a library recording titled "{} (Recovered)":
// its broken last fragment cut off, rebuilt as a regular movie by a passthrough export (or, when
// that fails, the raw capture itself), its sound tracks merged, its side tracks kept, stored and
// journalled 'recovered'. RecoveryFailed when the capture cannot be read or holds no playable
// video. Called under the recorder's operation lock.
runtime::Task<AppResult<database::Recording>> recover(CoreRef core, RecordingSessionRow row,
                                                      std::filesystem::path capture);

// The whole recover_session command after the identifier check: the operation lock, the
// recorder through recovering and back to idle, the journal and the announcements. A failed
// recovery leaves the session 'interrupted' with the failure's message, offered again.
runtime::Task<AppResult<database::Recording>> recover_session(CoreRef core, std::string session_id);

// Json is nlohmann::ordered_json (keys in their fixed order) or nlohmann::json (keys sorted).
template <class Json>
Json write_recoverable_sessions_json(const std::vector<RecoverableSession>& sessions);

}  // namespace kovane::recorder::recovery
