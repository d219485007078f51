#include "projects/save.h"

#include <algorithm>
#include <cmath>

#include "commands/command.h"
#include "core/unicode_text.h"
#include "core/uuid.h"
#include "core/events.h"
#include "database/recording.h"
#include "filesystem/chosen_media.h"

namespace kovane::projects {
namespace {

constexpr std::size_t kMostClips = 50;
constexpr std::size_t kLargestDocument = 4194304;

AppError refuse(std::string message) {
  return AppError::invalid_request(std::move(message));
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The document's own rules, in order; nothing is looked up.
AppStatus check_document(const ProjectDocument& document) {
  if (document.version != 1) return std::unexpected(refuse("This project was made by a newer version of kovane capture."));
  if (document.clips.empty() || document.clips.size() > kMostClips) {
    return std::unexpected(refuse("A project holds 1\u201350 clips."));
  }
  std::vector<std::string> ids;
  for (const auto& clip : document.clips) {
    std::string id;
    if (const auto* take = std::get_if<ProjectTake>(&clip)) {
      if (auto valid = commands::validate_identifier(take->recording_id); !valid) return valid;
      id = take->id;
    } else {
      const auto& still = std::get<ProjectStill>(clip);
      if (!std::isfinite(still.duration) || still.duration < 0.5 || still.duration > 60) {
        return std::unexpected(refuse("A still is shown for 0.5 to 60 seconds."));
      }
      if (still.path.empty() || still.path.front() != '/') return std::unexpected(refuse("Choose the still again."));
      id = still.id;
    }
    if (id.empty() || id.size() > 64 || contains(ids, id)) {
      return std::unexpected(refuse("Each clip in a project needs its own id."));
    }
    ids.push_back(std::move(id));
  }
  return {};
}

}  // namespace

AppResult<Project> save_project(const Core& core, std::optional<std::string> id, std::string_view title,
                                ProjectDocument document) {
  if (id) {
    if (auto valid = commands::validate_identifier(*id); !valid) return std::unexpected(valid.error());
  }
  const std::string name = text::trim_white_space(title);
  const std::u32string chars = text::decode_utf8_lossy(name);
  if (chars.empty() || chars.size() > 120 || std::any_of(chars.begin(), chars.end(), text::is_control)) {
    return std::unexpected(refuse("A project needs a name of 1\u2013120 characters."));
  }
  if (auto checked = check_document(document); !checked) return std::unexpected(checked.error());
  auto text = serialize_project_document(document);
  if (!text) return std::unexpected(AppError::internal("Invalid data: " + text.error()));
  if (text->size() > kLargestDocument) return std::unexpected(refuse("This project is too large to save."));

  // What the stored project already misses may stay missing.
  std::vector<std::string> missing_recordings;
  std::vector<std::string> missing_images;
  if (id) {
    auto row = database::load_project(*core.db, *id);
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(AppError::make(AppErrorCode::NotFound, "The project could not be found."));
    auto stored = load_project(core, **row);
    if (!stored) return std::unexpected(stored.error());
    missing_recordings = std::move(stored->missing_recordings);
    missing_images = std::move(stored->missing_images);
  }
  std::vector<std::string> recordings;
  for (const auto& clip : document.clips) {
    if (const auto* take = std::get_if<ProjectTake>(&clip)) {
      if (!contains(missing_recordings, take->recording_id)) {
        if (auto found = database::recording_by_id(*core.db, take->recording_id); !found) {
          return std::unexpected(found.error());
        }
      }
      if (!contains(recordings, take->recording_id)) recordings.push_back(take->recording_id);
    } else {
      const auto& still = std::get<ProjectStill>(clip);
      if (contains(missing_images, still.path)) continue;
      if (auto chosen = filesystem::check_chosen_media(core.paths.media_dir, still.path, "The still"); !chosen) {
        return std::unexpected(chosen.error());
      }
    }
  }
  const std::string project_id = id ? *id : new_uuid_v4();
  auto stored = database::store_project(*core.db, project_id, name, *text, recordings);
  if (!stored) return std::unexpected(stored.error());
  emit_app_event(core, "library://changed", nlohmann::json{{"kind", "projects"}});
  return load_project(core, *stored);
}

}  // namespace kovane::projects
