#pragma once

// "save_project": a document checked before anything is written (its title, version, clips,
// still durations and paths, clip ids and size), then every take's recording and every still
// looked up (a take or still already missing in the stored project may stay missing, but nothing
// missing may be added), then stored in one transaction with the recordings it uses.

#include <optional>
#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "projects/document.h"
#include "projects/project.h"

namespace kovane::projects {

AppResult<Project> save_project(const Core& core, std::optional<std::string> id, std::string_view title,
                                ProjectDocument document);

}  // namespace kovane::projects
