/*
 * Runs single-row UPDATEs on `recordings`, with the timestamp for updated_at taken just before the
 * work is handed to db.with. The two simple setters send one statement and return its count of
 * changed rows. The track and rebuild writes go through in_transaction and report only success or
 * failure, so an unknown id also ends in success there. SQLite errors travel out of the lambdas
 * unchanged and become application errors at the end of each function.
 */
#include "database/recording_changes.h"

#include "core/timestamp.h"
#include "database/transaction.h"

namespace kovane::database {

AppResult<std::int64_t> set_recording_title(Db& db, std::string_view id, std::string_view title) {
  const std::string now = timestamp_now();
  auto changed = db.with([&](Connection& connection) {
    return connection.execute("UPDATE recordings SET title = ?1, updated_at = ?2 WHERE id = ?3", title, now, id);
  });
  if (!changed) return std::unexpected(app_error_from_sqlite(changed.error()));
  return *changed;
}

AppResult<std::int64_t> set_recording_favorite(Db& db, std::string_view id, bool favorite) {
  const std::string now = timestamp_now();
  auto changed = db.with([&](Connection& connection) {
    return connection.execute("UPDATE recordings SET favorite = ?1, updated_at = ?2 WHERE id = ?3", favorite, now, id);
  });
  if (!changed) return std::unexpected(app_error_from_sqlite(changed.error()));
  return *changed;
}

AppStatus set_keystroke_track(Db& db, std::string_view id, std::string_view track_text) {
  const std::string now = timestamp_now();
  auto stored = db.with([&](Connection& connection) {
    return in_transaction(connection, [&]() -> SqlStatus {
      auto done = connection.execute("UPDATE recordings SET keystroke_track = ?2, updated_at = ?3 WHERE id = ?1", id,
                                     track_text, now);
      if (!done) return std::unexpected(done.error());
      return {};
    });
  });
  if (!stored) return std::unexpected(app_error_from_sqlite(stored.error()));
  return {};
}

AppStatus record_rebuild(Db& db, std::string_view id, const RebuiltFile& rebuilt) {
  // No zooms is stored as NULL, not as an empty JSON array. The zoomed flag below comes from the
  // same emptiness test, so the two columns agree.
  const std::optional<std::string> zooms_text =
      rebuilt.zooms.empty() ? std::nullopt : std::optional(serialize_zoom_segments(rebuilt.zooms));
  const std::string now = timestamp_now();
  auto recorded = db.with([&](Connection& connection) {
    return in_transaction(connection, [&]() -> SqlStatus {
      auto updated = connection.execute(
          "UPDATE recordings SET raw_file_path = ?2, file_size = ?3, zoomed = ?4, baked_zooms = ?5, updated_at = ?6 "
          "WHERE id = ?1",
          id, rebuilt.raw_file_path, static_cast<std::int64_t>(rebuilt.file_size), !rebuilt.zooms.empty(), zooms_text,
          now);
      if (!updated) return std::unexpected(updated.error());
      // The text is copied out of the inner scope, so that the SELECT statement is gone before the
      // same row is updated again.
      std::optional<std::string> text;
      {
        auto select = connection.prepare("SELECT keystroke_track FROM recordings WHERE id = ?1");
        if (!select) return std::unexpected(select.error());
        if (auto bound = select->bind_values(id); !bound) return bound;
        auto row = select->step();
        if (!row) return std::unexpected(row.error());
        if (*row) text = select->column_optional_text(0);
      }
      // NULL in the column, or no row with this id, leaves no track to amend. Returning success
      // lets the row update above stand.
      if (!text) return {};
      // A column that does not read as a track is left as it is.
      auto track = parse_keystroke_track(*text);
      if (!track) return {};
      // Only the baked list is replaced, by nullopt too when the rebuild reports none. The path,
      // the shown flag and the hidden labels go back as they were parsed.
      track->baked = rebuilt.baked_labels;
      auto written = connection.execute("UPDATE recordings SET keystroke_track = ?2 WHERE id = ?1", id,
                                        serialize_keystroke_track(*track));
      if (!written) return std::unexpected(written.error());
      return {};
    });
  });
  if (!recorded) return std::unexpected(app_error_from_sqlite(recorded.error()));
  return {};
}

}  // namespace kovane::database
