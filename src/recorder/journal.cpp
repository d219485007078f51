#include "recorder/journal.h"

#include "core/timestamp.h"
#include "database/connection.h"

namespace kovane::recorder {

AppStatus journal_update_state(database::Db& db, std::string_view session_id, std::string_view state,
                               std::optional<std::string_view> error) {
  const std::string now = timestamp_now();
  auto changed = db.with([&](database::Connection& connection) {
    return connection.execute(
        "UPDATE recording_sessions SET state = ?1, error = COALESCE(?2, error), updated_at = ?3 WHERE id = ?4", state,
        error, now, session_id);
  });
  if (!changed) return std::unexpected(database::app_error_from_sqlite(changed.error()));
  return {};
}

}  // namespace kovane::recorder
