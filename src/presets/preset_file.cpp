/*
 * Writes a preset as shareable JSON text and reads such text back as checked content. Writing puts
 * two marker keys ahead of the content keys; reading splits the markers off, gives the remaining
 * keys to the content reader and passes the result through the content checks. The preset's id and
 * invalid flag are not written, so what comes back has no identity yet.
 */
#include "presets/preset_file.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "presets/store.h"
#include "presets/style_checks.h"
#include "presets/style_json.h"
#include "settings/json_node.h"
#include "video/edits_writer.h"

namespace kovane::presets {
namespace {

using ordered = nlohmann::ordered_json;
namespace json_text = settings::json_text;

AppError not_a_preset() {
  return AppError::invalid_request("That file isn't a kovane capture style preset.");
}

}  // namespace

AppResult<std::string> write_preset_file(const StylePreset& preset) {
  ordered out = ordered::object();
  out["format"] = "kovane-capture-style";
  out["version"] = 1;
  write_style_content(out, preset.content);
  try {
    // dump throws on a string that is not valid UTF-8, which becomes an error result here instead
    // of leaving the function.
    return out.dump(2);
  } catch (const std::exception& e) {
    return std::unexpected(app_error_from_json(e.what()));
  }
}

AppResult<StyleContent> parse_preset_file(std::string_view text) {
  auto tree = json_text::parse(text);
  // A repeated key is refused first, since the loop below would let a later "format" or "version"
  // replace an earlier one.
  if (!tree || !tree->is_object() || json_text::repeated_key(*tree)) return std::unexpected(not_a_preset());
  const json_text::Node* format = nullptr;
  const json_text::Node* version = nullptr;
  json_text::Node rest;
  rest.kind = json_text::Node::Kind::Object;
  for (const auto& member : tree->members) {
    if (member.first == "format") {
      format = &member.second;
    } else if (member.first == "version") {
      version = &member.second;
    } else {
      rest.members.push_back(member);
    }
  }
  if (format == nullptr || !format->is_string() || version == nullptr) return std::unexpected(not_a_preset());
  std::uint64_t version_number = 0;
  if (version->kind == json_text::Node::Kind::Uint) {
    version_number = version->unsigned_integer;
  } else if (version->kind == json_text::Node::Kind::Int && version->integer >= 0) {
    version_number = static_cast<std::uint64_t>(version->integer);
  } else {
    return std::unexpected(not_a_preset());
  }
  if (version_number > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(not_a_preset());
  auto content = read_style_content(json_text::to_json(rest));
  if (!content) return std::unexpected(not_a_preset());
  if (format->text != "kovane-capture-style") return std::unexpected(not_a_preset());
  // Compared only after the content was read: a version 2 file whose content still reads gets this
  // message, one whose content does not gets the general refusal above.
  if (version_number > 1) {
    return std::unexpected(
        AppError::invalid_request("That preset was made by a newer kovane capture. Update the app to import it."));
  }
  return validate_style_content(std::move(*content));
}

}  // namespace kovane::presets
