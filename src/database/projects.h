#pragma once

// The stored rows of projects and the list of recordings each one uses. The document itself
// belongs to the project editor; this store keeps its text unchanged.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/connection.h"
#include "errors/app_error.h"

namespace kovane::database {

struct ProjectRow {
  std::string id;
  std::string title;
  std::string document_json;  // exactly as stored
  std::string created_at;
  std::string updated_at;
  bool operator==(const ProjectRow&) const = default;
};

// The five text columns of "SELECT id, title, document_json, created_at, updated_at".
SqlResult<ProjectRow> project_from_row(const Statement& row);

// The project with that id, or nullopt.
AppResult<std::optional<ProjectRow>> load_project(Db& db, std::string_view id);

// Every project, most recently updated first. A column that cannot be read is logged and read as
// empty, so one damaged row is listed (as a project that cannot be opened) instead of hiding the
// others.
AppResult<std::vector<ProjectRow>> load_all_projects(Db& db);

// Removes the project (its list of recordings goes with it); false when there was none.
AppResult<bool> delete_project(Db& db, std::string_view id);

struct ProjectName {
  std::string id;
  std::string title;
  bool operator==(const ProjectName&) const = default;
};

// The projects with a take of that recording, most recently updated first, each once.
AppResult<std::vector<ProjectName>> projects_using_recording(Db& db, std::string_view recording_id);

// Writes the project and replaces its list of used recordings in one transaction (a recording
// listed twice is kept once), then reads the row back. The first store's creation time is kept.
AppResult<ProjectRow> store_project(Db& db, std::string_view id, std::string_view title, std::string_view document_json,
                                    const std::vector<std::string>& recording_ids);

}  // namespace kovane::database
