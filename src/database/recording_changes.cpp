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

AppStatus delete_recording_row(Db& db, std::string_view id) {
  auto deleted = db.with([&](Connection& connection) {
    return in_transaction(connection, [&]() -> SqlStatus {
      auto done = connection.execute("DELETE FROM recordings WHERE id = ?1", id);
      if (!done) return std::unexpected(done.error());
      return {};
    });
  });
  if (!deleted) return std::unexpected(app_error_from_sqlite(deleted.error()));
  return {};
}

}  // namespace kovane::database
