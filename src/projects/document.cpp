/*
 * Converts a project document between JSON text and its typed form. Reading parses the text into a
 * node tree, takes the version, then reads the clips one by one, each becoming a take or a still
 * according to its "kind"; the first error ends the reading and no partial document is returned.
 * Writing goes the other way through an ordered JSON value, so keys come out in the order listed.
 * Edits and music pass through as raw JSON without being interpreted.
 */
#include "projects/document.h"

#include <array>

#include <fmt/format.h>

#include "database/json_reading.h"

namespace kovane::projects {
namespace {

using database::json_reading::Fields;
using settings::json_text::Node;
template <class T>
using Read = std::expected<T, std::string>;

// The order must follow the values of video::FrameImageFit: the writer uses the enum value as an
// index into this table, and the reader gets the same table.
constexpr std::array<std::string_view, 2> kFits{"fill", "fit"};

// Fails in two ways, with the error of whichever step went wrong: the key is absent, or its value
// is not read as a string.
Read<std::string> required_string(const Fields& fields, std::string_view key) {
  auto node = fields.required(key);
  if (!node) return std::unexpected(node.error());
  return database::json_reading::read_string(**node);
}

// An optional value kept as it came; null counts as absent.
std::optional<nlohmann::json> kept_value(const Fields& fields, std::string_view key) {
  const Node* node = fields.find(key);
  if (node == nullptr || node->is_null()) return std::nullopt;
  return settings::json_text::to_json(*node);
}

// The two layers mean different things: an empty optional is a success for an absent or null
// value, while an error means a value was there but could not be read.
Read<std::optional<std::uint32_t>> optional_u32(const Fields& fields, std::string_view key) {
  const Node* node = fields.find(key);
  if (node == nullptr || node->is_null()) return std::optional<std::uint32_t>();
  auto value = database::json_reading::read_u32(*node);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::uint32_t>(*value);
}

// "kind" and "id" are common to both clip types and are read before the kind is judged, so a clip
// without an id reports that even when its kind is unknown.
Read<ProjectClip> read_clip(const Node& node) {
  auto fields = Fields::of(node);
  if (!fields) return std::unexpected(fields.error());
  auto kind = required_string(*fields, "kind");
  if (!kind) return std::unexpected(kind.error());
  auto id = required_string(*fields, "id");
  if (!id) return std::unexpected(id.error());
  if (*kind == "recording") {
    ProjectTake take{std::move(*id)};
    auto recording = required_string(*fields, "recording_id");
    if (!recording) return std::unexpected(recording.error());
    take.recording_id = std::move(*recording);
    // The edit is not examined here, so a damaged one does not stop the project from being read.
    take.edit = kept_value(*fields, "edit");
    return take;
  }
  if (*kind != "image") return std::unexpected(fmt::format("unknown variant `{}`, expected `recording` or `image`", *kind));
  ProjectStill still{std::move(*id)};
  auto path = required_string(*fields, "path");
  if (!path) return std::unexpected(path.error());
  still.path = std::move(*path);
  // An absent name keeps the default. A present one goes to read_string whatever it holds, so null
  // is not treated as absent here, unlike in "width" and "height".
  if (const Node* name = fields->find("name"); name != nullptr) {
    auto text = database::json_reading::read_string(*name);
    if (!text) return std::unexpected(text.error());
    still.name = std::move(*text);
  }
  auto duration = fields->required("duration");
  if (!duration) return std::unexpected(duration.error());
  auto seconds = database::json_reading::read_number(**duration);
  if (!seconds) return std::unexpected(seconds.error());
  still.duration = *seconds;
  if (const Node* fit = fields->find("fit"); fit != nullptr) {
    auto read = database::json_reading::read_enum<video::FrameImageFit>(*fit, kFits);
    if (!read) return std::unexpected(read.error());
    still.fit = *read;
  }
  auto width = optional_u32(*fields, "width");
  if (!width) return std::unexpected(width.error());
  auto height = optional_u32(*fields, "height");
  if (!height) return std::unexpected(height.error());
  still.width = *width;
  still.height = *height;
  return still;
}

}  // namespace

// The version is required and stored but not compared with anything, so a caller that supports
// only certain versions has to check it.
std::expected<ProjectDocument, std::string> read_project_document(const Node& node) {
  auto fields = Fields::of(node);
  if (!fields) return std::unexpected(fields.error());
  ProjectDocument document;
  auto version = fields->required("version");
  if (!version) return std::unexpected(version.error());
  auto number = database::json_reading::read_u32(**version);
  if (!number) return std::unexpected(number.error());
  document.version = *number;
  auto clips = fields->required("clips");
  if (!clips) return std::unexpected(clips.error());
  if ((*clips)->kind != Node::Kind::Array) return std::unexpected("invalid type: expected a sequence of clips");
  // Clips keep their order from the file. One that cannot be read fails the whole document rather
  // than being dropped, so a later save cannot lose it unnoticed.
  for (const auto& item : (*clips)->items) {
    auto clip = read_clip(item);
    if (!clip) return std::unexpected(clip.error());
    document.clips.push_back(std::move(*clip));
  }
  document.music = kept_value(*fields, "music");
  return document;
}

std::expected<ProjectDocument, std::string> parse_project_document(std::string_view text) {
  auto tree = settings::json_text::parse(text);
  if (!tree) return std::unexpected(tree.error());
  return read_project_document(*tree);
}

nlohmann::ordered_json project_document_value(const ProjectDocument& document) {
  using Json = nlohmann::ordered_json;
  // Empty values are written as null, which the reader takes as absent, so they survive a round
  // trip. A kept value comes from nlohmann::json, which sorts its keys: an edit read as
  // {"b":1,"a":2} is written as {"a":2,"b":1}.
  auto kept = [](const std::optional<nlohmann::json>& value) { return value ? Json(*value) : Json(nullptr); };
  auto number = [](const std::optional<std::uint32_t>& value) { return value ? Json(*value) : Json(nullptr); };
  Json clips = Json::array();
  for (const auto& clip : document.clips) {
    if (const auto* take = std::get_if<ProjectTake>(&clip)) {
      // A braced list becomes a JSON object only because each element is a pair that starts with a
      // string; one element of another form would turn the whole into an array.
      clips.push_back(Json{{"kind", "recording"}, {"id", take->id}, {"recording_id", take->recording_id},
                           {"edit", kept(take->edit)}});
    } else {
      // Assumes that a clip which is not a take is a still. With a further clip type, std::get
      // would throw here, so that type needs its own branch first.
      const auto& still = std::get<ProjectStill>(clip);
      clips.push_back(Json{{"kind", "image"},
                           {"id", still.id},
                           {"path", still.path},
                           {"name", still.name},
                           {"duration", still.duration},
                           {"fit", kFits[static_cast<std::size_t>(still.fit)]},
                           {"width", number(still.width)},
                           {"height", number(still.height)}});
    }
  }
  return Json{{"version", document.version}, {"clips", std::move(clips)}, {"music", kept(document.music)}};
}

// dump throws when a string, such as a path or name, is not valid UTF-8, and that comes back as
// the error text. Exceptions from outside the JSON library are not caught.
std::expected<std::string, std::string> serialize_project_document(const ProjectDocument& document) {
  try {
    return project_document_value(document).dump();
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(e.what());
  }
}

}  // namespace kovane::projects
