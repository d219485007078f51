#include "projects/project.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "filesystem/chosen_media.h"
#include "logging/log.h"

namespace kovane::projects {

AppResult<Project> load_project(const Core& core, const database::ProjectRow& row) {
  auto document = parse_project_document(row.document_json);
  if (!document) return std::unexpected(AppError::make(AppErrorCode::Database, "This project couldn't be read."));
  Project project{row.id, row.title, std::move(*document), row.created_at, row.updated_at, {}, {}};
  for (const auto& clip : project.document.clips) {
    if (const auto* take = std::get_if<ProjectTake>(&clip)) {
      const bool known = std::find(project.missing_recordings.begin(), project.missing_recordings.end(),
                                   take->recording_id) != project.missing_recordings.end();
      if (!known && !database::recording_by_id(*core.db, take->recording_id)) {
        project.missing_recordings.push_back(take->recording_id);
      }
    } else {
      const auto& still = std::get<ProjectStill>(clip);
      if (!filesystem::check_chosen_media(core.paths.media_dir, still.path, "The still")) {
        project.missing_images.push_back(still.path);
      }
    }
  }
  return project;
}

ProjectSummary summarize(const Core& core, const database::ProjectRow& row) {
  ProjectSummary summary{row.id, row.title, 0, row.created_at, row.updated_at, std::nullopt, false};
  auto project = load_project(core, row);
  if (!project) {
    log::warn("kovane_capture_lib::projects", "project {} could not be read; listed as missing", row.id);
    summary.missing = true;
    return summary;
  }
  summary.clip_count = project->document.clips.size();
  for (const auto& clip : project->document.clips) {
    const auto* take = std::get_if<ProjectTake>(&clip);
    if (take == nullptr) continue;
    auto recording = database::recording_by_id(*core.db, take->recording_id);
    if (recording && recording->thumbnail_path) {
      summary.thumbnail_path = recording->thumbnail_path;
      break;
    }
  }
  summary.missing = !project->missing_recordings.empty() || !project->missing_images.empty();
  return summary;
}

std::string project_text(const Project& project) {
  using Json = nlohmann::ordered_json;
  return Json{{"id", project.id},
              {"title", project.title},
              {"document", project_document_value(project.document)},
              {"created_at", project.created_at},
              {"updated_at", project.updated_at},
              {"missing_recordings", project.missing_recordings},
              {"missing_images", project.missing_images}}
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string summaries_text(const std::vector<ProjectSummary>& summaries) {
  using Json = nlohmann::ordered_json;
  Json list = Json::array();
  for (const auto& s : summaries) {
    list.push_back(Json{{"id", s.id},
                        {"title", s.title},
                        {"clip_count", s.clip_count},
                        {"created_at", s.created_at},
                        {"updated_at", s.updated_at},
                        {"thumbnail_path", s.thumbnail_path ? Json(*s.thumbnail_path) : Json(nullptr)},
                        {"missing", s.missing}});
  }
  return list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kovane::projects
