/*
 * Keeps the pending_trash table, whose rows are keyed by an item's kind and id. Each function runs
 * its SQL through Db::with and turns an SQLite error into an AppError. An entry written by
 * journal_trash is ended by forget_trash or by delete_trashed_row, and pending_trash reads back
 * the ones neither has ended.
 */
#include "database/trash_journal.h"

#include "core/timestamp.h"
#include "database/connection.h"
#include "database/transaction.h"

namespace kovane::database {
namespace {

// These words are stored in item_kind and matched again by the deletes and by pending_trash, so
// changing one would strand entries already written.
std::string_view kind_name(TrashItem kind) {
  return kind == TrashItem::Recording ? "recording" : "screenshot";
}

// The table is one of two fixed names, never text from outside.
std::string_view table_of(TrashItem kind) {
  return kind == TrashItem::Recording ? "recordings" : "screenshots";
}

// The row count is dropped on purpose: a delete that matched nothing is a success like one that
// removed a row.
AppStatus status_of(const SqlResult<std::int64_t>& changed) {
  if (!changed) return std::unexpected(app_error_from_sqlite(changed.error()));
  return {};
}

}  // namespace

AppStatus journal_trash(Db& db, TrashItem kind, std::string_view id, std::string_view file_path) {
  return status_of(db.with([&](Connection& connection) {
    return connection.execute(
        "INSERT OR REPLACE INTO pending_trash (item_kind, item_id, file_path, created_at) VALUES (?1, ?2, ?3, ?4)",
        kind_name(kind), id, file_path, timestamp_now());
  }));
}

AppStatus forget_trash(Db& db, TrashItem kind, std::string_view id) {
  return status_of(db.with([&](Connection& connection) {
    return connection.execute("DELETE FROM pending_trash WHERE item_kind = ?1 AND item_id = ?2", kind_name(kind), id);
  }));
}

AppStatus delete_trashed_row(Db& db, TrashItem kind, std::string_view id) {
  // SQL can't bind a table name as a parameter, so it is joined into the text, while the id stays
  // bound as ?1.
  const std::string delete_row = "DELETE FROM " + std::string(table_of(kind)) + " WHERE id = ?1";
  auto deleted = db.with([&](Connection& connection) {
    return in_transaction(connection, [&]() -> SqlStatus {
      if (auto done = connection.execute(delete_row, id); !done) return std::unexpected(done.error());
      auto forgotten =
          connection.execute("DELETE FROM pending_trash WHERE item_kind = ?1 AND item_id = ?2", kind_name(kind), id);
      if (!forgotten) return std::unexpected(forgotten.error());
      return {};
    });
  });
  if (!deleted) return std::unexpected(app_error_from_sqlite(deleted.error()));
  return {};
}

AppResult<std::vector<PendingTrash>> pending_trash(Db& db) {
  auto rows = db.with([&](Connection& connection) -> SqlResult<std::vector<PendingTrash>> {
    auto stmt = connection.prepare("SELECT item_kind, item_id, file_path FROM pending_trash ORDER BY created_at");
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<PendingTrash> pending;
    for (;;) {
      auto more = stmt->step();
      if (!more) return std::unexpected(more.error());
      if (!*more) return pending;
      // Any kind other than "screenshot" is read as a recording, so a third TrashItem needs its
      // own case here as well as in kind_name and table_of.
      const TrashItem kind = stmt->column_text(0) == "screenshot" ? TrashItem::Screenshot : TrashItem::Recording;
      pending.push_back(PendingTrash{kind, stmt->column_text(1), stmt->column_text(2)});
    }
  });
  if (!rows) return std::unexpected(app_error_from_sqlite(rows.error()));
  return std::move(*rows);
}

}  // namespace kovane::database
