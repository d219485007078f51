/*
 * Reads and writes single rows of app_settings through Db::with, which hands each lambda a
 * connection; an SQLite failure is returned from the lambda and turned into an AppError
 * afterwards.
 */
#include "settings/app_settings_table.h"

#include "core/timestamp.h"
#include "database/connection.h"

namespace kovane::settings {

AppResult<std::optional<std::string>> get_app_setting(database::Db& db, std::string_view key) {
  auto result = db.with([&](database::Connection& conn) -> database::SqlResult<std::optional<std::string>> {
    auto stmt = conn.prepare("SELECT value_json FROM app_settings WHERE key = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind(1, key); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // A step that yields no row is not an error: the empty optional tells the caller that the key
    // is absent.
    if (!*row) return std::optional<std::string>{};
    return std::optional<std::string>(stmt->column_text(0));
  });
  if (!result) return std::unexpected(database::app_error_from_sqlite(result.error()));
  return std::move(*result);
}

AppStatus put_app_setting(database::Db& db, std::string_view key, std::string_view value) {
  const auto updated_at = timestamp_now();
  auto result = db.with([&](database::Connection& conn) {
    // excluded names the row the insert tried to add, so an existing key gets the new value and
    // time stamp in one statement, without reading first.
    return conn.execute(
        "INSERT INTO app_settings (key, value_json, updated_at) VALUES (?1, ?2, ?3)\n"
        "                 ON CONFLICT(key) DO UPDATE SET value_json = excluded.value_json, updated_at = "
        "excluded.updated_at",
        key, value, updated_at);
  });
  if (!result) return std::unexpected(database::app_error_from_sqlite(result.error()));
  return {};
}

}  // namespace kovane::settings
