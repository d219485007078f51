/*
 * Keeps two kinds of document in the one table annotation_projects: those of screenshots, found by
 * screenshot_id, and drafts, found by an id made from their key. Both reads share one helper.
 * Writes check size and JSON before they touch the database, then store the text as it came, not a
 * re-serialized form. SQLite errors are turned into application errors before they leave a
 * function.
 */
#include "database/annotations.h"

#include <nlohmann/json.hpp>

#include "core/timestamp.h"
#include "core/uuid.h"
#include "database/transaction.h"
#include "shell/bounded_json.h"

namespace kovane::database {

namespace {

// The document of the first row a query with one parameter finds, or none.
AppResult<std::optional<std::string>> document_found(Db& db, std::string_view sql, std::string_view value) {
  // The statement lives and dies inside the callback, so the text is returned as an owned string.
  // Only the first row is looked at, so a query that can match several must order them.
  auto found = db.with([&](Connection& connection) -> SqlResult<std::optional<std::string>> {
    auto stmt = connection.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind(1, value); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::string>();
    return std::optional<std::string>(stmt->column_text(0));
  });
  if (!found) return std::unexpected(app_error_from_sqlite(found.error()));
  return std::move(*found);
}

// Draft rows have a fixed id made from their key, so that one write replaces the last.
std::string draft_row_id(std::string_view key) {
  return "edit-draft:" + std::string(key);
}

}  // namespace

AppResult<std::optional<std::string>> latest_annotation_document(Db& db, std::string_view screenshot_id) {
  // updated_at is text, but timestamp_now writes a fixed-width UTC form, so ordering by text is
  // ordering by time.
  return document_found(
      db, "SELECT document_json FROM annotation_projects WHERE screenshot_id = ?1 ORDER BY updated_at DESC LIMIT 1",
      screenshot_id);
}

AppStatus check_annotation_document(std::string_view document) {
  // Size comes first so that an oversized text is never parsed.
  if (document.size() > kMaxAnnotationDocumentBytes) {
    return std::unexpected(AppError::invalid_request("This annotation is too complex to save."));
  }
  if (auto parsed = shell::parse_bounded_json(document); !parsed) {
    return std::unexpected(app_error_from_json(parsed.error().reason));
  }
  return {};
}

AppStatus replace_annotation_document(Db& db, std::string_view screenshot_id, std::string_view document) {
  if (auto checked = check_annotation_document(document); !checked) return checked;
  const std::string now = timestamp_now();
  auto stored = db.with([&](Connection& connection) {
    // The delete and the insert belong together: done apart, a failed insert would leave the
    // screenshot with no document at all.
    return in_transaction(connection, [&]() -> SqlStatus {
      if (auto cleared = connection.execute("DELETE FROM annotation_projects WHERE screenshot_id = ?1", screenshot_id);
          !cleared) {
        return std::unexpected(cleared.error());
      }
      // ?4 fills both times, so a replacement starts with a new created_at as well as a new id.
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

AppResult<std::optional<std::string>> edit_draft(Db& db, std::string_view key) {
  return document_found(db, "SELECT document_json FROM annotation_projects WHERE id = ?1", draft_row_id(key));
}

AppStatus replace_edit_draft(Db& db, std::string_view key, std::string_view recording_id,
                             std::optional<std::string_view> document) {
  const std::string id = draft_row_id(key);
  // Removing a draft that does not exist succeeds, since the number of deleted rows is not looked
  // at. `recording_id` plays no part here.
  if (!document) {
    auto removed = db.with([&](Connection& connection) {
      return connection.execute("DELETE FROM annotation_projects WHERE id = ?1", id);
    });
    if (!removed) return std::unexpected(app_error_from_sqlite(removed.error()));
    return {};
  }
  if (document->size() > kMaxEditDraftBytes) {
    return std::unexpected(AppError::invalid_request("These edits are too large to keep."));
  }
  // Broken JSON and valid JSON of another kind, such as an array, get the same message.
  if (auto parsed = shell::parse_bounded_json(*document); !parsed || !parsed->is_object()) {
    return std::unexpected(AppError::invalid_request("Unsaved edits must be a JSON object."));
  }
  const std::string now = timestamp_now();
  // An existing draft keeps its created_at, as the update leaves that column out. SQLite also
  // needs the WHERE to read ON CONFLICT after a SELECT as an upsert and not as part of a join.
  auto stored = db.with([&](Connection& connection) {
    // Only for a recording in the library; the row then goes when the recording goes.
    return connection.execute(
        "INSERT INTO annotation_projects (id, recording_id, document_json, created_at, updated_at) "
        "SELECT ?1, ?2, ?3, ?4, ?4 WHERE EXISTS (SELECT 1 FROM recordings WHERE id = ?2) "
        "ON CONFLICT(id) DO UPDATE SET recording_id = excluded.recording_id, "
        "document_json = excluded.document_json, updated_at = excluded.updated_at",
        id, recording_id, *document, now);
  });
  if (!stored) return std::unexpected(app_error_from_sqlite(stored.error()));
  // No row written means the SELECT found no such recording, since an insert and an update both
  // count as a change.
  if (*stored == 0) return std::unexpected(AppError::not_found("The recording"));
  return {};
}

}  // namespace kovane::database
