#include "database/annotations.h"

#include <nlohmann/json.hpp>

#include "core/timestamp.h"
#include "core/uuid.h"
#include "database/transaction.h"
#include "shell/bounded_json.h"

namespace kovane::database {

AppResult<std::optional<std::string>> latest_annotation_document(Db& db, std::string_view screenshot_id) {
  auto found = db.with([&](Connection& connection) -> SqlResult<std::optional<std::string>> {
    auto stmt = connection.prepare(
        "SELECT document_json FROM annotation_projects WHERE screenshot_id = ?1 ORDER BY updated_at DESC LIMIT 1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind(1, screenshot_id); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::string>();
    return std::optional<std::string>(stmt->column_text(0));
  });
  if (!found) return std::unexpected(app_error_from_sqlite(found.error()));
  return std::move(*found);
}

AppStatus replace_annotation_document(Db& db, std::string_view screenshot_id, std::string_view document) {
  if (document.size() > kMaxAnnotationDocumentBytes) {
    return std::unexpected(AppError::invalid_request("This annotation is too complex to save."));
  }
  if (auto parsed = shell::parse_bounded_json(document); !parsed) {
    return std::unexpected(app_error_from_json(parsed.error().reason));
  }
  const std::string now = timestamp_now();
  auto stored = db.with([&](Connection& connection) {
    return in_transaction(connection, [&]() -> SqlStatus {
      if (auto cleared = connection.execute("DELETE FROM annotation_projects WHERE screenshot_id = ?1", screenshot_id);
          !cleared) {
        return std::unexpected(cleared.error());
      }
      auto inserted = connection.execute(
          "INSERT INTO annotation_projects (id, screenshot_id, document_json, created_at, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?4)",
          new_uuid_v4(), screenshot_id, document, now);
      if (!inserted) return std::unexpected(inserted.error());
      return {};
    });
  });
  if (!stored) return std::unexpected(app_error_from_sqlite(stored.error()));
  return {};
}

}  // namespace kovane::database
