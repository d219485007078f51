/*
 * Produces the JSON form of screenshots in two ways: as an nlohmann tree, or as text appended
 * directly to a string. serialize_screenshots wraps each record in a ScreenshotRow and hands it to
 * append_screenshot_json, the same writer that serves rows read from the database. Both ways spell
 * out the ten keys separately, so they have to be changed together.
 */
#include "database/screenshot_json.h"

#include <nlohmann/json.hpp>

#include "database/json_text.h"

namespace kovane::database {

template <class Json>
Json screenshot_to_json(const Screenshot& shot) {
  return Json{
      {"id", shot.id},
      {"file_path", shot.file_path},
      {"title", shot.title},
      {"width", shot.width},
      {"height", shot.height},
      {"file_size", shot.file_size},
      {"format", shot.format},
      {"thumbnail_path", shot.thumbnail_path ? Json(*shot.thumbnail_path) : Json(nullptr)},
      {"file_exists", shot.file_exists},
      {"created_at", shot.created_at},
  };
}

template nlohmann::json screenshot_to_json<nlohmann::json>(const Screenshot&);
template nlohmann::ordered_json screenshot_to_json<nlohmann::ordered_json>(const Screenshot&);

void append_screenshot_json(std::string& out, const ScreenshotRow& shot, bool file_exists) {
  // The ten keys with their punctuation take under 160 bytes.
  const std::size_t room = 160 + text_room(shot.id.size()) + text_room(shot.file_path.size()) +
                           text_room(shot.title.size()) + text_room(shot.format.size()) +
                           optional_text_room(shot.thumbnail_path) + text_room(shot.created_at.size()) +
                           3 * kNumberRoom + kBooleanRoom;
  // The literals below add up to 118 bytes, within the 160 counted above, and the three number
  // rooms are for width, height and file_size. A new key must be added to that sum as well as
  // written here.
  append_json(out, room, [&](JsonCursor& w) {
    w.literal("{\"id\":");
    w.text(shot.id);
    w.literal(",\"file_path\":");
    w.text(shot.file_path);
    w.literal(",\"title\":");
    w.text(shot.title);
    w.literal(",\"width\":");
    w.integer(shot.width);
    w.literal(",\"height\":");
    w.integer(shot.height);
    w.literal(",\"file_size\":");
    w.integer(shot.file_size);
    w.literal(",\"format\":");
    w.text(shot.format);
    w.literal(",\"thumbnail_path\":");
    w.optional_text(shot.thumbnail_path);
    w.literal(",\"file_exists\":");
    w.boolean(file_exists);
    w.literal(",\"created_at\":");
    w.text(shot.created_at);
    w.literal("}");
  });
}

std::string serialize_screenshots(const std::vector<Screenshot>& shots) {
  std::string out = "[";
  // About 300 bytes a screenshot with its paths.
  out.reserve(2 + shots.size() * 384);
  for (const auto& shot : shots) {
    // The opening bracket is already in the string, so a size above 1 means that an object
    // precedes this one.
    if (out.size() > 1) out += ',';
    // The row only borrows the texts of shot, which outlives the append call.
    const ScreenshotRow row{
        shot.id,        shot.file_path,
        shot.title,     shot.width,
        shot.height,    shot.file_size,
        shot.format,    shot.thumbnail_path ? std::optional<std::string_view>(*shot.thumbnail_path) : std::nullopt,
        shot.created_at};
    append_screenshot_json(out, row, shot.file_exists);
  }
  out += ']';
  return out;
}

}  // namespace kovane::database
