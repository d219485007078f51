#pragma once

// A stored project as the host hands it to the page: its row, its document, and the takes and
// stills it refers to that can no longer be found (worked out anew on every read, never stored).

#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "database/projects.h"
#include "errors/app_error.h"
#include "projects/document.h"

namespace kovane::projects {

struct Project {
  std::string id;
  std::string title;
  ProjectDocument document;
  std::string created_at;
  std::string updated_at;
  std::vector<std::string> missing_recordings;  // each once, in order of first use
  std::vector<std::string> missing_images;      // one per failing still, as written
};

// One entry of the project list.
struct ProjectSummary {
  std::string id;
  std::string title;
  std::size_t clip_count = 0;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> thumbnail_path;
  bool missing = false;
};

// Database "This project couldn't be read." when the stored document does not read.
AppResult<Project> load_project(const Core& core, const database::ProjectRow& row);

// The list entry of a stored project. One whose document does not read is listed as missing with
// no clips (and logged), so one damaged project never hides the others.
ProjectSummary summarize(const Core& core, const database::ProjectRow& row);

// {"id", "title", "document", "created_at", "updated_at", "missing_recordings", "missing_images"}.
std::string project_text(const Project& project);
std::string summaries_text(const std::vector<ProjectSummary>& summaries);

}  // namespace kovane::projects
