#include "database/screenshot_json.h"

#include <nlohmann/json.hpp>

#include "database/json_text.h"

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

std::string serialize_screenshots(const std::vector<Screenshot>& shots) {
  std::string out = "[";
  // About 300 bytes a screenshot with its paths.
  out.reserve(2 + shots.size() * 384);
  for (const auto& shot : shots) {
    if (out.size() > 1) out += ',';
    JsonTextWriter w(out);
    w.begin();
    w.text("id", shot.id);
    w.text("file_path", shot.file_path);
    w.text("title", shot.title);
    w.integer("width", shot.width);
    w.integer("height", shot.height);
    w.integer("file_size", shot.file_size);
    w.text("format", shot.format);
    w.optional_text("thumbnail_path", shot.thumbnail_path);
    w.boolean("file_exists", shot.file_exists);
    w.text("created_at", shot.created_at);
    w.end();
  }
  out += ']';
  return out;
}

}  // namespace kovane::database
