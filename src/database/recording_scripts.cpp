/*
 * Looks up one recording's script by the recording's id, under the library mutex, and keeps a
 * missing script apart from a failed read.
 */
#include "database/recording_scripts.h"

#include "database/columns.h"

namespace kovane::database {

AppResult<std::optional<std::string>> load_recording_script(Db& db, std::string_view recording_id) {
  auto loaded = db.with([&](Connection& connection) -> SqlResult<std::optional<std::string>> {
    auto stmt = connection.prepare("SELECT script FROM recording_scripts WHERE recording_id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(recording_id); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // No row is a normal answer: success holding nullopt. Errors from preparing, binding, stepping
    // or reading the column take the unexpected path instead.
    if (!*row) return std::optional<std::string>{};
    auto script = read_text_column(*stmt, 0);
    if (!script) return std::unexpected(script.error());
    return std::optional<std::string>(std::move(*script));
  });
  if (!loaded) return std::unexpected(app_error_from_sqlite(loaded.error()));
  return std::move(*loaded);
}

}  // namespace kovane::database
