/*
 * Journals exports as rows of recording_sessions, so that one cut off by a quit or a crash can be
 * settled later. A row starts as 'exporting', may become 'stopped' when the program quits, and
 * gets its last state when the job ends. settle_interrupted_exports takes the rows still in those
 * two states and decides by whether the output file exists. The JSON written with a row is read
 * back there to rebuild the title and the source recording.
 */
#include "export/export_journal.h"

#include <filesystem>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/timestamp.h"
#include "database/connection.h"
#include "export/finish.h"
#include "logging/log.h"
#include "platform/host.h"
#include "recorder/journal.h"
#include "settings/settings_store.h"

namespace kovane::exports {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::export";
constexpr std::string_view kUnfinished = "The export did not finish before kovane capture quit.";
constexpr std::string_view kStoppedByQuit = "The export was stopped when kovane capture quit.";

struct JournalledExport {
  std::string id;
  std::string state;  // 'exporting' or 'stopped'
  std::string output_path;
  std::string source_json;
  std::string config_json;
  bool to_library = false;               // it has a destination in the library
  std::optional<std::string> stored_as;  // a recording already made from it
};

// Copies the rows out before any is settled, because settling makes database calls of its own and
// awaits, which should not happen inside this with call.
AppResult<std::vector<JournalledExport>> unsettled(database::Db& db) {
  auto rows = db.with([&](database::Connection& conn) -> database::SqlResult<std::vector<JournalledExport>> {
    // The columns are read by position, 0 to 6, so the list and the push_back below must change
    // together. Column 5 is 1 when there is a destination and 0 when it is null; column 6 is null
    // when no recording refers to the session.
    auto stmt = conn.prepare(
        "SELECT s.id, s.state, s.temp_path, s.source_json, s.config_json, s.destination_path IS NOT NULL, "
        "(SELECT r.id FROM recordings r WHERE r.session_id = s.id LIMIT 1) "
        "FROM recording_sessions s WHERE s.state IN ('exporting', 'stopped') ORDER BY s.started_at");
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<JournalledExport> found;
    for (;;) {
      auto more = stmt->step();
      if (!more) return std::unexpected(more.error());
      if (!*more) return found;
      found.push_back({stmt->column_text(0), stmt->column_text(1), stmt->column_text(2), stmt->column_text(3),
                       stmt->column_text(4), stmt->column_int64(5) != 0, stmt->column_optional_text(6)});
    }
  });
  if (!rows) return std::unexpected(database::app_error_from_sqlite(rows.error()));
  return std::move(*rows);
}

// Says which export the quit stopped, as a notification when the user has them on.
void tell_stopped_by_quit(const Core& core, const std::string& output_path) {
  // Only the file's name is shown, without its folder.
  const std::string name = std::filesystem::path(output_path).filename().string();
  log::info(kTarget, "an export was stopped when the program quit");
  // Without a host, or with notifications off, the log line above is all that is left of it.
  if (!core.host || !settings::current_settings(core).notifications.enabled) return;
  core.host->notify("Export stopped", fmt::format("The export \"{}\" was stopped when kovane capture quit.", name));
}

// Parsing with exceptions off turns broken JSON into a value that is no object, so bad text, a
// missing key and a member of another type all give an empty string. With the key "title",
// {"title":"Demo"} gives Demo and {"title":5} gives nothing.
std::string text_member(const std::string& json_text, const char* key) {
  const auto parsed = nlohmann::json::parse(json_text, nullptr, false);
  if (!parsed.is_object() || !parsed.contains(key) || !parsed[key].is_string()) return "";
  return parsed[key].get<std::string>();
}

}  // namespace

// Job "42" is journalled as "export-42". Writing, ending and settling all build the id here, so a
// change of the prefix would cut off rows already stored.
std::string export_journal_id(std::string_view job_id) {
  return "export-" + std::string(job_id);
}

// Internal exports, sound files and GIFs stay out of the library. They get no row at the start,
// only one when a quit stops them.
bool ends_in_library(const ExportJobEntry& entry) {
  return !entry.internal && entry.job.preset != ExportPreset::AudioOnly && entry.job.preset != ExportPreset::Gif;
}

AppStatus journal_export_started(const Core& core, const ExportJobEntry& entry) {
  if (!ends_in_library(entry)) return {};
  const std::string source = nlohmann::json{{"kind", "export"}, {"recording_id", entry.job.recording_id}}.dump();
  const std::string config = nlohmann::json{{"title", entry.title}}.dump();
  auto inserted = core.db->with([&](database::Connection& conn) {
    // The output path fills both temp_path and destination_path, and one timestamp serves as start
    // and update time.
    return conn.execute(
        "INSERT INTO recording_sessions (id, state, temp_path, source_json, config_json, started_at, updated_at, "
        "destination_path) VALUES (?1, 'exporting', ?2, ?3, ?4, ?5, ?5, ?2)",
        export_journal_id(entry.job.id), entry.job.output_path, source, config, timestamp_now());
  });
  if (!inserted) return std::unexpected(database::app_error_from_sqlite(inserted.error()));
  return {};
}

// An export bound for the library normally has its row from the start, so the conflict branch
// changes only state, error and update time and keeps the rest. Other exports have none yet and
// are inserted here, already stopped.
AppStatus journal_export_stopped_by_quit(const Core& core, const ExportJobEntry& entry) {
  const std::string source = nlohmann::json{{"kind", "export"}, {"recording_id", entry.job.recording_id}}.dump();
  const std::string config = nlohmann::json{{"title", entry.title}}.dump();
  // A null destination is how settling later knows that the file is not to be added to the
  // library.
  const std::optional<std::string> destination =
      ends_in_library(entry) ? std::optional<std::string>(entry.job.output_path) : std::nullopt;
  auto stopped = core.db->with([&](database::Connection& conn) {
    return conn.execute(
        "INSERT INTO recording_sessions (id, state, temp_path, source_json, config_json, started_at, updated_at, "
        "destination_path, error) VALUES (?1, 'stopped', ?2, ?3, ?4, ?5, ?5, ?6, ?7) "
        "ON CONFLICT (id) DO UPDATE SET state = 'stopped', error = excluded.error, updated_at = excluded.updated_at",
        export_journal_id(entry.job.id), entry.job.output_path, source, config, timestamp_now(), destination,
        kStoppedByQuit);
  });
  if (!stopped) return std::unexpected(database::app_error_from_sqlite(stopped.error()));
  return {};
}

void journal_export_ended(const Core& core, std::string_view job_id, std::string_view state,
                          std::optional<std::string_view> error) {
  // A failed write is only logged, since the export itself is over; the row keeps its earlier
  // state and would be looked at again by settle_interrupted_exports.
  if (auto ended = recorder::journal_update_state(*core.db, export_journal_id(job_id), state, error); !ended) {
    log::warn(kTarget, "could not journal the end of export {}: {}", job_id, ended.error().message);
  }
}

// Settles the rows one after another, oldest first, and gives each a final state so that it is not
// picked up again. The results of those writes are ignored: a row whose update failed is simply
// met again at the next call.
runtime::Task<void> settle_interrupted_exports(CoreRef core) {
  auto rows = unsettled(*core->db);
  if (!rows) {
    log::error(kTarget, "could not read the export journal: {}", rows.error().message);
    co_return;
  }
  bool stored_any = false;
  for (const auto& row : *rows) {
    // A job of this run is still the job runner's to end.
    const bool ours = [&] {
      // The lock lasts only for this search and is released before the co_await further down.
      std::lock_guard lock(core->export_jobs->mutex);
      for (const auto& [id, entry] : core->export_jobs->jobs) {
        if (export_journal_id(id) == row.id) return true;
      }
      return false;
    }();
    if (ours) continue;
    // The recording was made but its row never closed. Linking it is enough; storing the file
    // again would add it a second time.
    if (row.stored_as) {
      (void)recorder::journal_link_recording(*core->db, row.id, "completed", *row.stored_as);
      continue;
    }
    std::error_code ec;
    // With an error code instead of an exception, a path that can't be examined counts as a file
    // that isn't there.
    if (!std::filesystem::is_regular_file(row.output_path, ec)) {
      // Without a file, a stop by the quit ends as 'cancelled' and the user is told, while an
      // export still marked 'exporting' ends as 'failed' and is only logged.
      if (row.state == "stopped") {
        tell_stopped_by_quit(*core, row.output_path);
        (void)recorder::journal_update_state(*core->db, row.id, "cancelled", kStoppedByQuit);
        continue;
      }
      log::warn(kTarget, "an export was cut short by an unexpected exit; its file was never finished");
      (void)recorder::journal_update_state(*core->db, row.id, "failed", kUnfinished);
      continue;
    }
    if (!row.to_library) {
      // A GIF or a sound file the quit stopped just as it was renamed into place: the user's as it is.
      (void)recorder::journal_update_state(*core->db, row.id, "completed", std::nullopt);
      continue;
    }
    // The native side renames only a whole file into place: what is there is the finished export.
    const auto size = std::filesystem::file_size(row.output_path, ec);
    // Named first: a temporary inside a co_await expression is not safe with this compiler.
    ExportedVideo video{text_member(row.source_json, "recording_id"), row.output_path,
                        text_member(row.config_json, "title"), ec ? 0 : size, row.id};
    // A size that could not be read went in as 0, because file_size reports an error as the
    // largest possible number.
    auto stored = co_await store_exported_video(core, std::move(video));
    // The failure is final for the journal: a 'failed' row is not selected again, so the file
    // stays where it is without another attempt.
    if (!stored) {
      log::error(kTarget, "a finished export could not be stored in the library: {}", stored.error().message);
      (void)recorder::journal_update_state(*core->db, row.id, "failed", stored.error().message);
      continue;
    }
    log::info(kTarget, "stored an export that finished just before an unexpected exit");
    (void)recorder::journal_link_recording(*core->db, row.id, "completed", *stored);
    stored_any = true;
  }
  // Sent once after the loop, however many exports were stored, and not at all when rows were only
  // linked, cancelled or failed.
  if (stored_any) emit_app_event(*core, "library://changed", nlohmann::json{{"kind", "recordings"}});
}

}  // namespace kovane::exports
