/*
 * Stores projects as rows whose document is opaque text, beside a table of the recordings each one
 * uses. A save goes through write_project inside one transaction, which keeps the two tables in
 * step, and is then read back through load_project. Reading one project fails on a damaged column,
 * while the full list tolerates it. SQLite errors travel unchanged inside the database callbacks
 * and become app errors at the public functions.
 */
#include "database/projects.h"

#include "core/timestamp.h"
#include "database/columns.h"
#include "database/transaction.h"
#include "logging/log.h"

namespace kovane::database {
namespace {

// Both readers below fetch these columns by position, 0 to 4, so a change of order here has to be
// made in their target arrays too.
constexpr std::string_view kSelectProjects = "SELECT id, title, document_json, created_at, updated_at FROM projects";
// ?4 fills both times of a new row. On a conflict created_at is absent from the SET list and so
// keeps its first value. INSERT OR REPLACE would not do here: it deletes the old row, losing the
// creation time.
constexpr std::string_view kUpsertProject =
    "INSERT INTO projects (id, title, document_json, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4) "
    "ON CONFLICT(id) DO UPDATE SET title = excluded.title, document_json = excluded.document_json, "
    "updated_at = excluded.updated_at";
constexpr std::string_view kDeleteSources = "DELETE FROM project_sources WHERE project_id = ?1";
constexpr std::string_view kInsertSource =
    "INSERT OR IGNORE INTO project_sources (project_id, recording_id) VALUES (?1, ?2)";

// Has to run inside a transaction, because between the clear and the last insert the project's
// list is incomplete. The project row goes first, since each source row refers to it by foreign
// key.
SqlStatus write_project(Connection& connection, std::string_view id, std::string_view title,
                        std::string_view document_json, const std::string& now,
                        const std::vector<std::string>& recording_ids) {
  auto upsert = connection.prepare(kUpsertProject);
  if (!upsert) return std::unexpected(upsert.error());
  if (auto bound = upsert->bind_all(id, title, document_json, now); !bound) return bound;
  if (auto done = upsert->run(); !done) return done;

  // The old list is removed whole, so a recording no longer in recording_ids disappears; an empty
  // vector leaves the project with no sources.
  auto clear = connection.prepare(kDeleteSources);
  if (!clear) return std::unexpected(clear.error());
  if (auto bound = clear->bind_all(id); !bound) return bound;
  if (auto done = clear->run(); !done) return done;

  auto insert = connection.prepare(kInsertSource);
  if (!insert) return std::unexpected(insert.error());
  for (const auto& recording_id : recording_ids) {
    // One prepared statement serves every recording. SQLite refuses new bindings on a statement
    // that has been stepped until it is reset; on the first pass the reset changes nothing.
    if (auto reset = insert->reset(); !reset) return reset;
    if (auto bound = insert->bind_all(id, recording_id); !bound) return bound;
    if (auto done = insert->run(); !done) return done;
  }
  return {};
}

}  // namespace

// Strict reading: the first column that cannot be read fails the whole row. The statement must
// already stand on a row.
SqlResult<ProjectRow> project_from_row(const Statement& row) {
  ProjectRow project;
  std::string* targets[] = {&project.id, &project.title, &project.document_json, &project.created_at,
                            &project.updated_at};
  for (int i = 0; i < 5; ++i) {
    auto value = read_text_column(row, i);
    if (!value) return std::unexpected(value.error());
    *targets[i] = std::move(*value);
  }
  return project;
}

AppResult<std::optional<ProjectRow>> load_project(Db& db, std::string_view id) {
  auto loaded = db.with([&](Connection& connection) -> SqlResult<std::optional<ProjectRow>> {
    auto stmt = connection.prepare(std::string(kSelectProjects) + " WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(id); !bound) return std::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // No such id is an ordinary result and stays distinct from an SQLite error.
    if (!*row) return std::optional<ProjectRow>{};
    auto project = project_from_row(*stmt);
    if (!project) return std::unexpected(project.error());
    return std::optional<ProjectRow>(std::move(*project));
  });
  if (!loaded) return std::unexpected(app_error_from_sqlite(loaded.error()));
  return std::move(*loaded);
}

AppResult<std::vector<ProjectRow>> load_all_projects(Db& db) {
  auto loaded = db.with([&](Connection& connection) -> SqlResult<std::vector<ProjectRow>> {
    auto stmt = connection.prepare(std::string(kSelectProjects) + " ORDER BY updated_at DESC");
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<ProjectRow> projects;
    while (true) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return projects;
      ProjectRow project;
      // Reads the columns itself instead of calling project_from_row, which would give up on the
      // whole row. The id comes first so that a warning about a later column can name the project;
      // if the id is the unreadable one, the name in the warning is empty.
      std::string* targets[] = {&project.id, &project.title, &project.document_json, &project.created_at,
                                &project.updated_at};
      for (int i = 0; i < 5; ++i) {
        auto value = read_text_column(*stmt, i);
        if (value) {
          *targets[i] = std::move(*value);
        } else {
          log::warn("kovane_capture_lib::database", "a column of project {} could not be read", project.id);
        }
      }
      projects.push_back(std::move(project));
    }
  });
  if (!loaded) return std::unexpected(app_error_from_sqlite(loaded.error()));
  return std::move(*loaded);
}

AppResult<bool> delete_project(Db& db, std::string_view id) {
  auto deleted = db.with([&](Connection& connection) -> SqlResult<bool> {
    // The id is the primary key, so at most one project goes. Its source rows follow through ON
    // DELETE CASCADE.
    auto changed = connection.execute("DELETE FROM projects WHERE id = ?1", id);
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
  });
  if (!deleted) return std::unexpected(app_error_from_sqlite(deleted.error()));
  return *deleted;
}

AppResult<std::vector<ProjectName>> projects_using_recording(Db& db, std::string_view recording_id) {
  auto found = db.with([&](Connection& connection) -> SqlResult<std::vector<ProjectName>> {
    // The key on (project_id, recording_id) allows one matching source row per project, so the
    // join needs no DISTINCT.
    auto stmt = connection.prepare(
        "SELECT p.id, p.title FROM projects p JOIN project_sources s ON s.project_id = p.id "
        "WHERE s.recording_id = ?1 ORDER BY p.updated_at DESC");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(recording_id); !bound) return std::unexpected(bound.error());
    std::vector<ProjectName> names;
    while (true) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return names;
      auto id = read_text_column(*stmt, 0);
      if (!id) return std::unexpected(id.error());
      auto title = read_text_column(*stmt, 1);
      if (!title) return std::unexpected(title.error());
      names.push_back({std::move(*id), std::move(*title)});
    }
  });
  if (!found) return std::unexpected(app_error_from_sqlite(found.error()));
  return std::move(*found);
}

AppResult<ProjectRow> store_project(Db& db, std::string_view id, std::string_view title, std::string_view document_json,
                                    const std::vector<std::string>& recording_ids) {
  // Taken once, so a new project has identical creation and update times.
  const std::string now = timestamp_now();
  auto stored = db.with([&](Connection& connection) {
    return in_transaction(connection,
                          [&] { return write_project(connection, id, title, document_json, now, recording_ids); });
  });
  if (!stored) return std::unexpected(app_error_from_sqlite(stored.error()));
  // Runs after the commit and outside its transaction, so an error from here on does not mean that
  // the save was undone.
  auto project = load_project(db, id);
  if (!project) return std::unexpected(project.error());
  // Another task deleted the project between the commit and the read-back.
  if (!*project) return std::unexpected(AppError::internal("The project was removed while it was being saved."));
  return std::move(**project);
}

}  // namespace kovane::database
