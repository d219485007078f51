/*
 * Finds sessions the journal marks as interrupted and turns them into library recordings or
 * discards them. Listing and loading first settle rows whose recording was already stored, then
 * use current_capture to learn whether the file lies at its session path or at the destination of
 * a move cut short. Recovering and discarding hold the operation lock throughout, since both move
 * files and close the row. The row stays 'interrupted' until its outcome is certain, so a failed
 * attempt can be repeated. While a recovery runs, the recorder's state shows it, and it is reset
 * at the end whatever the result.
 */
#include "recorder/recovery.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/timestamp.h"
#include "core/unicode_text.h"
#include "database/connection.h"
#include "database/recording.h"
#include "export/internal_export.h"
#include "filesystem/file_names.h"
#include "filesystem/file_size.h"
#include "filesystem/move_file.h"
#include "filesystem/output_paths.h"
#include "filesystem/within_dir.h"
#include "keystrokes/rebuild.h"
#include "keystrokes/track.h"
#include "logging/log.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "platform/native/media.h"
#include "platform/native/requests.h"
#include "recorder/capture_tail.h"
#include "recorder/config_json.h"
#include "recorder/journal.h"
#include "recorder/recorder.h"
#include "recorder/sound_merge.h"
#include "recorder/store.h"
#include "runtime/async_mutex.h"
#include "settings/settings_store.h"

namespace kovane::recorder::recovery {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kovane_capture_lib::recorder::recovery";

// The size of what the path names (links followed), or none when it cannot be examined.
std::optional<std::uint64_t> size_of(const fs::path& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(facts.st_size);
}

// Removes the session folder that holds the capture when nothing is left in it. The sessions
// folder itself is kept even when a capture lay directly inside it.
void remove_folder_if_empty(const Core& core, const fs::path& capture) {
  const fs::path folder = capture.parent_path();
  // A path without a folder part has an empty parent, and there is nothing to tidy.
  if (folder.empty()) return;
  std::error_code ec;
  if (fs::equivalent(folder, core.paths.sessions_dir, ec)) return;
  // The removal is not recursive, so a file that appears after the emptiness test still keeps the
  // folder in place.
  if (fs::is_directory(folder, ec) && fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
}

// Completed and Failed count as free, because the session they describe has ended and only waits
// to be acknowledged.
bool is_busy(RecorderState state) {
  return state != RecorderState::Idle && state != RecorderState::Completed && state != RecorderState::Failed;
}

// A rounded length for a label: halves away from zero, no fraction, never "-0".
std::string whole_number(double value) {
  // Rounding first avoids the formatter's halves-to-even rule: 2.5 becomes "3", not "2". Adding
  // 0.0 turns the -0.0 that comes from -0.3 into plain 0.
  return fmt::format("{:.0f}", std::round(value) + 0.0);
}

// Runs a query over the session columns, binding `id` to ?1 when one is given. An error at any
// step drops the rows read so far, so a caller does not mistake part of a list for the whole.
database::SqlResult<std::vector<RecordingSessionRow>> read_rows(database::Connection& conn, std::string_view sql,
                                                                std::optional<std::string_view> id) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (id) {
    if (auto bound = stmt->bind(1, *id); !bound) return std::unexpected(bound.error());
  }
  std::vector<RecordingSessionRow> rows;
  for (;;) {
    auto more = stmt->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    rows.push_back(read_session_row(*stmt));
  }
  return rows;
}

// Whether two files hold the same bytes, as far as their sizes and both ends tell.
bool same_contents(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const auto size = fs::file_size(a, ec);
  // An empty file matches nothing, not even another empty one, so an empty destination can't cause
  // a capture to be removed.
  if (ec || size == 0 || fs::file_size(b, ec) != size || ec) return false;
  constexpr std::uintmax_t kEnd = 1 << 16;
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  std::string x(static_cast<std::size_t>(std::min(size, kEnd)), '\0');
  std::string y(x.size(), '\0');
  // Compares up to 65536 bytes at the start and at the end. For 100000 bytes the offsets are 0 and
  // 34464, so the two reads overlap and cover the file. For 1000 bytes both offsets are 0 and the
  // whole file is read twice.
  for (const std::uintmax_t at : {std::uintmax_t{0}, size - x.size()}) {
    first.seekg(static_cast<std::streamoff>(at));
    second.seekg(static_cast<std::streamoff>(at));
    if (!first.read(x.data(), static_cast<std::streamsize>(x.size())) ||
        !second.read(y.data(), static_cast<std::streamsize>(y.size())) || x != y) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The columns are read by position, so the order here must match the select list in
// kSessionColumns. Columns 2, 8, 9 and 10 may be NULL.
RecordingSessionRow read_session_row(const database::Statement& statement) {
  RecordingSessionRow row;
  row.id = statement.column_text(0);
  row.state = statement.column_text(1);
  row.last_state = statement.column_optional_text(2);
  row.temp_path = statement.column_text(3);
  row.source_json = statement.column_text(4);
  row.config_json = statement.column_text(5);
  row.started_at = statement.column_text(6);
  row.updated_at = statement.column_text(7);
  row.recording_id = statement.column_optional_text(8);
  row.error = statement.column_optional_text(9);
  row.destination_path = statement.column_optional_text(10);
  return row;
}

// Decides which of the two journalled places holds the capture, preferring the session path when
// in doubt. It can also change the disk: when both places hold the same bytes it deletes the one
// at the session path, so calling it is more than a lookup.
fs::path current_capture(const RecordingSessionRow& row) {
  const fs::path temp = row.temp_path;
  if (!row.destination_path) return temp;
  const fs::path destination = *row.destination_path;
  std::error_code ec;
  // The link itself is examined, not its target, so a symbolic link at the destination does not
  // pass for a moved capture.
  if (!fs::is_regular_file(fs::symlink_status(destination, ec))) return temp;
  struct stat facts {};
  // Only a capture that is certainly gone points to the destination. Any other failure, such as a
  // folder that can't be read, says nothing about the move, so the session path is kept.
  if (::lstat(temp.c_str(), &facts) != 0) return errno == ENOENT ? destination : temp;
  // Both there: a move across volumes was cut short between its copy and the removal of the
  // capture. A whole copy is placed under its name only once it is complete, so the same bytes
  // at both places finish the move; the capture goes, and no second file stays behind.
  if (!S_ISREG(facts.st_mode) || !same_contents(temp, destination)) return temp;
  // If the old file can't be removed, the session path stays the answer, and the next call tries
  // to finish the move again.
  if (::unlink(temp.c_str()) != 0) return temp;
  log::info(kTarget, "finished a move of a capture into the recordings folder that a crash cut short");
  return destination;
}

AppResult<LoadedSession> load_session(const Core& core, std::string_view session_id) {
  // Settling comes first, so a session whose recording reached the library is no longer
  // 'interrupted' below and can't be recovered twice.
  if (auto settled = journal_settle_stored(*core.db); !settled) return std::unexpected(settled.error());
  const std::string sql = fmt::format("{} WHERE id = ?1", kSessionColumns);
  auto rows = core.db->with([&](database::Connection& conn) { return read_rows(conn, sql, session_id); });
  if (!rows) return std::unexpected(database::app_error_from_sqlite(rows.error()));
  // A missing row and one in another state give the same error. This also refuses a second request
  // for a session just recovered or discarded.
  if (rows->empty() || rows->front().state != "interrupted") {
    return std::unexpected(AppError::not_found("The unfinished recording"));
  }
  RecordingSessionRow row = std::move(rows->front());
  // The path comes from the database, so it is checked before current_capture, which may delete
  // the file at that path.
  if (!filesystem::is_within_dir(row.temp_path, core.paths.sessions_dir)) {
    return std::unexpected(AppError::make(AppErrorCode::InvalidPath,
                                          "That unfinished recording is not stored in kovane capture's folder."));
  }
  // Worked out before `row` is moved into the result, because it reads both paths from it.
  fs::path capture = current_capture(row);
  return LoadedSession{std::move(row), std::move(capture)};
}

// Returns the sessions that still have data, newest first, and tidies on the way: a row whose
// capture is gone or empty is closed as 'empty' and leaves later listings. The operation lock is
// not taken here, so the session the recorder is working on is left out by its id.
AppResult<std::vector<RecoverableSession>> list_interrupted_sessions(const Core& core) {
  std::optional<std::string> active;
  core.recorder->with_session([&](const Session& session) {
    // An ended session keeps its id until it is acknowledged, so the id counts only while the
    // recorder is busy. Otherwise a session that has just failed would be missing from the list.
    if (is_busy(session.state)) active = session.session_id;
  });

  if (auto settled = journal_settle_stored(*core.db); !settled) return std::unexpected(settled.error());
  const std::string sql = fmt::format("{} WHERE state = '{}' ORDER BY started_at DESC", kSessionColumns, "interrupted");
  auto rows = core.db->with([&](database::Connection& conn) { return read_rows(conn, sql, std::nullopt); });
  if (!rows) return std::unexpected(database::app_error_from_sqlite(rows.error()));

  std::vector<RecoverableSession> sessions;
  for (auto& row : *rows) {
    if (active && row.id == *active) continue;
    const fs::path capture = row.temp_path;
    if (!filesystem::is_within_dir(capture, core.paths.sessions_dir)) {
      log::warn(kTarget, "ignoring session journal entry outside the sessions directory");
      continue;
    }
    struct stat facts {};
    const bool examined = ::stat(current_capture(row).c_str(), &facts) == 0;
    // errno means something only after a failed call, and it is saved at once because later calls
    // may overwrite it.
    const int fault = examined ? 0 : errno;
    if (examined && facts.st_size > 0) {
      // The size is that of the file where it lies now, while temp_path remains the journalled
      // path even if the capture has moved. A row without a last state is shown as "recording".
      sessions.push_back(RecoverableSession{row.id, row.temp_path, static_cast<std::uint64_t>(facts.st_size),
                                            row.started_at, row.last_state.value_or("recording"),
                                            source_label_of(row.source_json)});
      continue;
    }
    // A capture that is only out of reach now (a volume not mounted, a read error) is kept for a
    // later listing; only one that is gone or empty is given up.
    if (!examined && fault != ENOENT && fault != ENOTDIR) continue;
    // A finish cut short may have moved it to a recordings folder that is not there right now.
    if (!examined && row.destination_path && !fs::is_directory(fs::path(*row.destination_path).parent_path())) {
      continue;
    }
    // The row is closed before anything is deleted. If the write fails, the files stay and a later
    // listing meets the same session again.
    if (auto marked = journal_update_state(*core.db, row.id, "empty", std::nullopt); !marked) {
      return std::unexpected(marked.error());
    }
    std::error_code ec;
    if (fs::is_regular_file(capture, ec)) fs::remove(capture, ec);
    remove_folder_if_empty(core, capture);
  }
  return sessions;
}

std::string source_label(const CaptureSource& source) {
  switch (source.type) {
    case CaptureSource::Type::Display: return "Display";
    case CaptureSource::Type::Window: return "Window";
    case CaptureSource::Type::Area:
      // A rectangle of 1280.4 by 719.5 reads "Area 1280×720".
      return fmt::format("Area {}×{}", whole_number(source.rect.width), whole_number(source.rect.height));
    case CaptureSource::Type::Camera: return "Camera";
    case CaptureSource::Type::Device: return "Video capture device";
  }
  return "Recording";
}

std::string source_label_of(std::string_view source_json) {
  // Source JSON that can't be read costs only the label, not the session's place in the list.
  auto source = deserialize_capture_source(source_json);
  return source ? source_label(*source) : "Recording";
}

// Moves the capture to the Trash, then closes the row as 'discarded'. If the Trash refuses, the
// row is left alone, so the session is still listed and the user can try again.
runtime::Task<AppStatus> discard_session(CoreRef core, std::string session_id) {
  auto guard = co_await core->recorder->operation_lock().lock();
  auto loaded = load_session(*core, session_id);
  if (!loaded) co_return std::unexpected(loaded.error());
  // A capture that can't be examined, for instance because it is gone, skips the Trash, so the row
  // can still be closed.
  if (size_of(loaded->capture_path)) {
    auto trashed =
        co_await native::native_call(core->native, "move_to_trash", native::path_params(loaded->capture_path.string()));
    if (!trashed) co_return std::unexpected(trashed.error());
  }
  // Uses the journalled path rather than capture_path, which may point into the recordings folder
  // after a move cut short.
  remove_folder_if_empty(*core, loaded->row.temp_path);
  co_return journal_update_state(*core->db, loaded->row.id, "discarded", std::nullopt);
}

// Works with both JSON types: nlohmann::json sorts the keys by name, while ordered_json keeps them
// in the order written here.
template <class Json>
Json write_recoverable_sessions_json(const std::vector<RecoverableSession>& sessions) {
  Json out = Json::array();
  for (const auto& session : sessions) {
    Json item = Json::object();
    item["session_id"] = session.session_id;
    item["temp_path"] = session.temp_path;
    item["file_size"] = session.file_size;
    item["started_at"] = session.started_at;
    item["last_state"] = session.last_state;
    item["source_label"] = session.source_label;
    out.push_back(std::move(item));
  }
  return out;
}

// The template's body is in a source file, so the two types used elsewhere are instantiated here.
// Another JSON type would need its own line to link.
template nlohmann::json write_recoverable_sessions_json<nlohmann::json>(const std::vector<RecoverableSession>&);
template nlohmann::ordered_json write_recoverable_sessions_json<nlohmann::ordered_json>(
    const std::vector<RecoverableSession>&);

namespace {

AppError recovery_failed(std::string message) {
  return AppError::make(AppErrorCode::RecoveryFailed, std::move(message));
}

}  // namespace

// Turns a capture into a library recording in a fixed order: probe, choose a name, rebuild or move
// the file, merge its sound, keep the tracks beside it, store the recording, then close the row.
// Up to the store, a failure returns early; a failed store also undoes the file work. The caller
// must hold the operation lock and return the row to 'interrupted' when this fails.
runtime::Task<AppResult<database::Recording>> recover(CoreRef core, RecordingSessionRow row, fs::path capture) {
  // The capture stays where it is whatever the probe finds: a failed recovery leaves the session
  // to be tried again or discarded by the user.
  auto probed = co_await probe_unfinished_capture(core, capture);
  if (!probed) {
    co_return std::unexpected(
        recovery_failed("The unfinished recording couldn't be read. It may not contain a complete video segment."));
  }
  // Written as a negated comparison so that a duration that is not a number is refused along with
  // zero and negative ones.
  if (!probed->playable || !(probed->duration_seconds > 0)) {
    co_return std::unexpected(recovery_failed("The unfinished recording doesn't contain any playable video."));
  }

  // A config that can't be read does not stop the recovery: the file becomes a mov, the title
  // comes from the name template, and the microphone and drawn-cursor marks stay false.
  const auto config = deserialize_recording_config(row.config_json);
  const bool mp4 = config && config->container == ContainerFormat::Mp4;
  // The original start time goes into the name template; the present time stands in only when the
  // journalled one can't be parsed.
  const auto started = parse_timestamp(row.started_at).value_or(std::chrono::system_clock::now());

  const settings::Settings settings = settings::settings_snapshot(*core);
  const std::string base = config && config->title && !text::is_blank(*config->title)
                               ? *config->title
                               : filesystem::render_file_name_template(settings.storage.file_name_template, started);
  // A recording titled "Standup" becomes "Standup (Recovered)". The suffix goes on before the name
  // is cleaned, so the whole name passes through the same rules.
  const std::string title = filesystem::sanitize_file_name(base + " (Recovered)");

  const fs::path folder = settings.storage.recordings_dir;
  if (auto made = filesystem::create_output_dir(folder); !made) co_return std::unexpected(made.error());
  // The failure paths below that leave no file of ours under this name hand it back with
  // release_output_path. A new early return that does the same needs that call too.
  const fs::path destination =
      filesystem::unique_output_path(folder, title, mp4 ? "mp4" : "mov", database::held_by_library(*core->db));

  exports::InternalExport rebuild{.input_path = capture.string(),
                                  .output_path = destination.string(),
                                  .container = mp4 ? settings::ContainerFormat::Mp4 : settings::ContainerFormat::Mov,
                                  .preset = exports::ExportPreset::Passthrough};
  auto exported = co_await exports::run_to_completion(core, std::move(rebuild));
  // Remembered for the rest of the function: true means the raw capture still exists and the
  // destination is a copy, false means the capture itself now lies at the destination.
  const bool rebuilt = exported.has_value();
  if (!rebuilt) {
    log::warn(kTarget, "passthrough rebuild failed during recovery ({}); keeping the raw capture",
              exported.error().display());
    // A failed export leaves nothing at the destination (it writes a working file beside it), so
    // whatever is there now is someone else's: the move below refuses to replace it.
    if (auto moved = filesystem::move_file(capture, destination); !moved) {
      filesystem::release_output_path(destination);
      co_return std::unexpected(moved.error());
    }
  }
  if (core->host) core->host->allow_media_path(folder.string());

  // One sound track, as a finished recording has; then what the file really holds.
  co_await merge_sound_tracks(core, destination.string(), row.id);
  // The values from the first probe serve as a fallback. The second probe runs after the rebuild
  // and the merge, either of which may have changed the file, and a failure there does not end the
  // recovery.
  native::MediaInfo facts = std::move(*probed);
  if (auto reread = co_await native::probe_media(core->native, destination.string())) facts = std::move(*reread);

  std::optional<std::string> cursor_track;
  std::optional<database::KeystrokeTrack> keystroke_track;
  // The tracks lie beside the capture in its session folder, so the journalled path is used even
  // when the capture has been moved.
  if (const fs::path session_folder = fs::path(row.temp_path).parent_path(); !session_folder.empty()) {
    cursor_track = keep_cursor_track(*core, row.id, session_folder);
    keystroke_track = keystrokes::keep_track(core->paths, row.id, session_folder);
    remove_camera_track_parts(session_folder);
  }

  NewRecording values;
  values.session_id = row.id;
  values.file_path = destination.string();
  values.title = title;
  values.duration = facts.duration_seconds;
  values.width = facts.width;
  values.height = facts.height;
  values.fps = facts.fps;
  values.codec = facts.codec;
  // Measured after the merge, so the library gets the size of the final file.
  values.file_size = filesystem::size_or_zero(destination);
  values.audio_enabled = facts.has_audio;
  // The config only says that a microphone was wanted. If the file has no sound, this is false
  // even when the config asks for one.
  values.microphone_enabled = facts.has_audio && config && config->microphone;
  values.status = database::RecordingStatus::Recovered;
  // True only when the config kept the cursor out of the picture and its track was saved. Either
  // one missing leaves it false.
  values.cursor_drawn = config && !config->show_cursor && cursor_track.has_value();
  values.cursor_track_path = std::move(cursor_track);
  values.keystroke_track = std::move(keystroke_track);
  values.config_json = row.config_json;

  auto stored = co_await store_recording(core, std::move(values));
  if (!stored) {
    std::error_code ec;
    // The raw capture is still in place, so deleting the rebuilt copy is enough to put things back
    // as they were.
    if (rebuilt) {
      fs::remove(destination, ec);
      filesystem::release_output_path(destination);
      co_return std::unexpected(std::move(stored.error()));
    }
    // Here the destination holds the only copy, so it is moved back rather than deleted, and a
    // later attempt finds it at the old path.
    if (auto back = filesystem::move_file(destination, capture); back) {
      filesystem::release_output_path(destination);
      co_return std::unexpected(std::move(stored.error()));
    } else {
      log::error(kTarget, "recovery could not restore the capture to {}: {}", capture.string(), back.error().display());
    }
    // The move back failed too. The file is left at the destination, its name is not released, and
    // the message tells the user where to find it.
    co_return std::unexpected(recovery_failed(fmt::format(
        "The recording could not be added to the library. Your recording is safe at {}.", destination.string())));
  }

  keystrokes::bake::spawn_rebuild(core, stored->id);
  // Without a rebuild the capture was moved away and there is nothing to trash. A refusal is only
  // logged, because the recording is already in the library.
  if (rebuilt) {
    auto trashed = co_await native::native_call(core->native, "move_to_trash", native::path_params(capture.string()));
    if (!trashed) log::warn(kTarget, "could not move recovered capture to Trash: {}", trashed.error().display());
  }
  // Done last, once the recording is stored. Until this write the row still reads 'interrupted',
  // and journal_settle_stored can close it later through the recording's session id.
  if (auto linked = journal_link_recording(*core->db, row.id, "recovered", stored->id); !linked) {
    co_return std::unexpected(linked.error());
  }
  remove_folder_if_empty(*core, row.temp_path);
  co_return std::move(*stored);
}

runtime::Task<AppResult<database::Recording>> recover_session(CoreRef core, std::string session_id) {
  auto guard = co_await core->recorder->operation_lock().lock();
  auto loaded = load_session(*core, session_id);
  if (!loaded) co_return std::unexpected(loaded.error());
  std::error_code ec;
  // Checked before the recorder changes state, so a missing file is reported without a recovery
  // being shown to the user.
  if (!fs::is_regular_file(loaded->capture_path, ec)) {
    co_return std::unexpected(recovery_failed("The unfinished recording's data is missing."));
  }
  // The state machine decides whether a recovery may start now, for example while a recording is
  // in progress. A refusal leaves both the files and the row unchanged.
  if (auto recovering = apply_transition(*core, RecorderEvent::RecoverRecording); !recovering) {
    co_return std::unexpected(recovering.error());
  }
  emit_recorder_state(*core);

  auto recovered = co_await recover(core, loaded->row, loaded->capture_path);
  // Success and failure each end their own state, and both then go through Reset. On failure the
  // row goes back to 'interrupted' with the message stored, so the session stays in the list for
  // another attempt.
  if (recovered) {
    (void)apply_transition(*core, RecorderEvent::Complete);
  } else {
    (void)apply_transition(*core, RecorderEvent::Fail);
    (void)journal_update_state(*core->db, loaded->row.id, "interrupted", recovered.error().message);
  }
  (void)apply_transition(*core, RecorderEvent::Reset);
  emit_recorder_state(*core);
  // Returns only after the recorder has been reset and its state sent, so a failed recovery does
  // not block the next operation.
  if (!recovered) co_return recovered;

  emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "recordings"}});
  const settings::Settings settings = settings::settings_snapshot(*core);
  // Both the general switch and the one for completed recordings must be on; a recovery has no
  // setting of its own.
  if (core->host && settings.notifications.enabled && settings.notifications.recording_completed) {
    core->host->notify("Recording recovered.", recovered->title);
  }
  co_return recovered;
}

}  // namespace kovane::recorder::recovery
