#pragma once

#include <nlohmann/json_fwd.hpp>

#include "database/screenshots.h"

namespace kovane::database {

// {"id","file_path","title","width","height","file_size","format","thumbnail_path","file_exists","created_at"}
nlohmann::json screenshot_to_json(const Screenshot& shot);

}  // namespace kovane::database
