#include "database/screenshot_json.h"

#include <nlohmann/json.hpp>

namespace kovane::database {

nlohmann::json screenshot_to_json(const Screenshot& shot) {
  return nlohmann::json{
      {"id", shot.id},
      {"file_path", shot.file_path},
      {"title", shot.title},
      {"width", shot.width},
      {"height", shot.height},
      {"file_size", shot.file_size},
      {"format", shot.format},
      {"thumbnail_path", shot.thumbnail_path ? nlohmann::json(*shot.thumbnail_path) : nlohmann::json(nullptr)},
      {"file_exists", shot.file_exists},
      {"created_at", shot.created_at},
  };
}

}  // namespace kovane::database
