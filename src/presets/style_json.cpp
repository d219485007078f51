/*
 * Builds a preset's content from a JSON object, key by key, and stops at the first problem with a
 * text that names it. Small helpers each read one value into a field and leave that field alone on
 * failure; the zoom and export readers combine them, and the frame and cursor go to the edit
 * model's own parsers. Only shape and type are judged here, while ranges and allowed combinations
 * are left to the content checks.
 */
#include "presets/style_json.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "settings/settings_json.h"

namespace kovane::presets {
namespace {

using nlohmann::json;
using Result = std::expected<void, std::string>;

// The pointer leads into `object` and is valid only as long as that object lives unchanged. A key
// holding null gives a non-null pointer, so callers decide what null means.
const json* member(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

Result need_string(const json& object, const char* key, std::string& out) {
  const json* v = member(object, key);
  if (v == nullptr) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!v->is_string()) return std::unexpected(fmt::format("invalid type for `{}`, expected a string", key));
  out = v->get<std::string>();
  return {};
}

Result need_bool(const json& object, const char* key, bool& out) {
  const json* v = member(object, key);
  if (v == nullptr) return std::unexpected(fmt::format("missing field `{}`", key));
  if (!v->is_boolean()) return std::unexpected(fmt::format("invalid type for `{}`, expected a boolean", key));
  out = v->get<bool>();
  return {};
}

// Absent and null both succeed and leave `out` as it was. Integers are accepted too: 25 is read as
// 25.0.
Result optional_number(const json& object, const char* key, std::optional<double>& out) {
  const json* v = member(object, key);
  if (v == nullptr || v->is_null()) return {};
  if (!v->is_number()) return std::unexpected(fmt::format("invalid type for `{}`, expected f64", key));
  out = v->get<double>();
  return {};
}

// Returns from the enclosing function, which must therefore return an expected with a string
// error. It expands to a bare `if`, so an `else` written after it would attach to that hidden
// `if`.
#define KOVANE_TRY(expr)                              \
  if (auto done_ = (expr); !done_) {                  \
    return std::unexpected(std::move(done_.error())); \
  }

std::expected<ZoomChoice, std::string> read_zoom(const json& value) {
  if (!value.is_object()) return std::unexpected("invalid type for `zoom`, expected an object");
  ZoomChoice zoom;
  // An absent key keeps the default, but a null is refused because it is not a boolean.
  if (member(value, "less_motion") != nullptr) KOVANE_TRY(need_bool(value, "less_motion", zoom.less_motion));
  return zoom;
}

std::expected<ExportChoice, std::string> read_export(const json& value) {
  if (!value.is_object()) return std::unexpected("invalid type for `export`, expected an object");
  ExportChoice choice;
  const json* preset = member(value, "preset");
  if (preset == nullptr) return std::unexpected("missing field `preset`");
  // A value that is not a string takes the same path as an unknown name, and get_ref is reached
  // only for strings.
  auto known =
      preset->is_string() ? exports::export_preset_from_wire(preset->get_ref<const std::string&>()) : std::nullopt;
  if (!known) return std::unexpected("unknown value for `preset`");
  choice.preset = *known;
  const json* container = member(value, "container");
  if (container == nullptr) return std::unexpected("missing field `container`");
  auto format = settings::parse_container_value(*container);
  if (!format) return std::unexpected(format.error());
  choice.container = *format;
  KOVANE_TRY(optional_number(value, "target_size_mb", choice.target_size_mb));
  return choice;
}

}  // namespace

std::expected<StyleContent, std::string> read_style_content(const json& object) {
  if (!object.is_object()) return std::unexpected("invalid type, expected struct StyleContent");
  StyleContent content;
  KOVANE_TRY(need_string(object, "name", content.name));
  if (const json* frame = member(object, "frame"); frame != nullptr && !frame->is_null()) {
    auto parsed = video::parse_frame_style_buffered(*frame);
    if (!parsed) return std::unexpected(parsed.error());
    content.frame = std::move(*parsed);
  }
  if (const json* cursor = member(object, "cursor"); cursor != nullptr && !cursor->is_null()) {
    auto parsed = video::parse_cursor_style_buffered(*cursor);
    if (!parsed) return std::unexpected(parsed.error());
    content.cursor = *parsed;
  }
  // Unlike "frame" and "cursor", a null here is not treated as absent: read_zoom refuses it as a
  // non-object. The same holds for "export", which must also name both a preset and a container
  // once it is present.
  if (const json* zoom = member(object, "zoom")) {
    auto parsed = read_zoom(*zoom);
    if (!parsed) return std::unexpected(parsed.error());
    content.zoom = *parsed;
  }
  if (const json* choice = member(object, "export")) {
    auto parsed = read_export(*choice);
    if (!parsed) return std::unexpected(parsed.error());
    content.export_choice = *parsed;
  }
  return content;
}

}  // namespace kovane::presets
