/*
 * Writes the rows of recording_sessions, with one SQL statement per function, so a call either
 * takes effect whole or not at all. The functions hand their statement to `run`, which borrows the
 * connection and turns an SQLite error into an AppError. Rows are found by session id, except in
 * journal_settle_stored, which goes over the whole table.
 */
#include "recorder/journal.h"

#include "core/timestamp.h"
#include "database/connection.h"

namespace kovane::recorder {
namespace {

// The arguments are passed on in order, so they must follow the numbering ?1, ?2 and so on in the
// SQL. What a successful execute returns is dropped, so an update that matches no row still
// succeeds.
template <class... Args>
AppStatus run(database::Db& db, std::string_view sql, const Args&... args) {
  auto changed = db.with([&](database::Connection& connection) { return connection.execute(sql, args...); });
  if (!changed) return std::unexpected(database::app_error_from_sqlite(changed.error()));
  return {};
}

}  // namespace

// ?6 is used twice, which makes started_at and updated_at of a new row exactly equal.
AppStatus journal_insert(database::Db& db, std::string_view session_id, std::string_view temp_path,
                         std::string_view source_json, std::string_view config_json) {
  return run(db,
             "INSERT INTO recording_sessions (id, state, temp_path, source_json, config_json, started_at, updated_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
             session_id, "preparing", temp_path, source_json, config_json, timestamp_now());
}

AppStatus journal_update_state(database::Db& db, std::string_view session_id, std::string_view state,
                               std::optional<std::string_view> error) {
  return run(db, "UPDATE recording_sessions SET state = ?1, error = COALESCE(?2, error), updated_at = ?3 WHERE id = ?4",
             state, error, timestamp_now(), session_id);
}

// Unlike the error text in journal_update_state, an absent destination is written as NULL and
// wipes the stored one.
AppStatus journal_set_destination(database::Db& db, std::string_view session_id,
                                  std::optional<std::string_view> destination) {
  return run(db, "UPDATE recording_sessions SET destination_path = ?1, updated_at = ?2 WHERE id = ?3", destination,
             timestamp_now(), session_id);
}

// The EXISTS test keeps rows without a recording as they are; without it they would become
// 'completed' with a NULL recording_id. Running it again changes nothing, since settled rows are
// no longer 'interrupted'.
AppStatus journal_settle_stored(database::Db& db) {
  return run(
      db,
      "UPDATE recording_sessions SET "
      "recording_id = (SELECT r.id FROM recordings r WHERE r.session_id = recording_sessions.id LIMIT 1), "
      "state = CASE (SELECT r.status FROM recordings r WHERE r.session_id = recording_sessions.id LIMIT 1) "
      "WHEN 'recovered' THEN 'recovered' ELSE 'completed' END, updated_at = ?1 "
      "WHERE state = 'interrupted' AND EXISTS (SELECT 1 FROM recordings r WHERE r.session_id = recording_sessions.id)",
      timestamp_now());
}

AppStatus journal_link_recording(database::Db& db, std::string_view session_id, std::string_view state,
                                 std::string_view recording_id) {
  return run(db, "UPDATE recording_sessions SET state = ?1, recording_id = ?2, updated_at = ?3 WHERE id = ?4", state,
             recording_id, timestamp_now(), session_id);
}

}  // namespace kovane::recorder
