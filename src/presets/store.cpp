/*
 * Keeps the preset list as text in one settings row and turns it into the list the page shows.
 * Reading goes in two stages: the text becomes raw entries, then each entry becomes a preset, a
 * placeholder or nothing. Saving works on the raw entries, so those that cannot be read survive a
 * change to another preset. A save checks the content, settles a free name, replaces or appends
 * one entry, writes the row and lists it again, all under the store's mutex.
 */
#include "presets/store.h"

#include <fmt/format.h>

#include "core/uuid.h"
#include "logging/log.h"
#include "presets/style_checks.h"
#include "presets/style_json.h"
#include "settings/app_settings_table.h"
#include "settings/json_node.h"
#include "settings/text.h"
#include "video/edits_writer.h"

namespace kovane::presets {
namespace {

using nlohmann::json;
namespace json_text = settings::json_text;

constexpr const char* kKey = "style_presets";
constexpr const char* kUnreadableKey = "style_presets.unreadable";

// Only the outer shape is judged here. A missing key leaves its default, an unknown key is
// skipped, and a repeated "presets" or "default_id" is an error, as neither value could be
// preferred.
std::expected<Stored, std::string> parse_stored(std::string_view text) {
  auto tree = json_text::parse(text);
  if (!tree) return std::unexpected(tree.error());
  if (!tree->is_object())
    return std::unexpected("invalid type: " + json_text::describe(*tree) + ", expected struct Stored");
  Stored stored;
  bool seen_presets = false;
  bool seen_default = false;
  for (const auto& [key, value] : tree->members) {
    if (key == "presets") {
      if (seen_presets) return std::unexpected("duplicate field `presets`" + json_text::at(value));
      seen_presets = true;
      if (value.kind != json_text::Node::Kind::Array) {
        return std::unexpected("invalid type: " + json_text::describe(value) + ", expected a sequence" +
                               json_text::at(value));
      }
      // Entries are copied without a look inside, so one broken entry cannot make the whole store
      // unreadable.
      for (const auto& item : value.items) stored.presets.push_back(json_text::to_json(item));
    } else if (key == "default_id") {
      if (seen_default) return std::unexpected("duplicate field `default_id`" + json_text::at(value));
      seen_default = true;
      if (value.is_string()) {
        stored.default_id = value.text;
      } else if (!value.is_null()) {
        return std::unexpected("invalid type: " + json_text::describe(value) + ", expected a string" +
                               json_text::at(value));
      }
    }
  }
  return stored;
}

// Reads one raw entry strictly. A stored "invalid" must be a boolean, but its value is dropped:
// the flag starts false and load_style_presets works it out from the content.
std::expected<StylePreset, std::string> read_preset(const json& entry) {
  if (!entry.is_object()) return std::unexpected("expected an object");
  auto id = entry.find("id");
  if (id == entry.end() || !id->is_string()) return std::unexpected("missing or invalid `id`");
  if (auto invalid = entry.find("invalid"); invalid != entry.end() && !invalid->is_boolean()) {
    return std::unexpected("invalid type for `invalid`");
  }
  auto content = read_style_content(entry);
  if (!content) return std::unexpected(content.error());
  return StylePreset{id->get<std::string>(), std::move(*content), false};
}

}  // namespace

AppResult<Stored> read_preset_store(database::Db& db) {
  auto text = settings::get_app_setting(db, kKey);
  if (!text) return std::unexpected(text.error());
  // No row yet counts as an empty store, not as an error.
  if (!*text) return Stored{};
  auto stored = parse_stored(**text);
  if (stored) return std::move(*stored);
  log::warn("kovane_capture_lib::presets", "stored style presets were unreadable ({}); kept under {}", stored.error(),
            kUnreadableKey);
  // The copy is written before the row is emptied. If keeping it fails, the function returns with
  // the unreadable text still in its own row, so the text is not lost.
  if (auto kept = settings::put_app_setting(db, kUnreadableKey, **text); !kept) return std::unexpected(kept.error());
  if (auto emptied = settings::put_app_setting(db, kKey, R"({"presets":[],"default_id":null})"); !emptied) {
    return std::unexpected(emptied.error());
  }
  return Stored{};
}

AppStatus save_preset_store(database::Db& db, const Stored& stored) {
  std::string text;
  try {
    // Entries may hold strings that are not valid UTF-8, on which dump throws; nothing is written
    // to the row then.
    text = write_stored_presets(stored);
  } catch (const std::exception& e) {
    return std::unexpected(app_error_from_json(e.what()));
  }
  return settings::put_app_setting(db, kKey, text);
}

AppResult<PresetList> load_style_presets(database::Db& db) {
  auto stored = read_preset_store(db);
  if (!stored) return std::unexpected(stored.error());
  PresetList list;
  for (const auto& entry : stored->presets) {
    if (auto preset = read_preset(entry)) {
      // Only the outcome of the check is used. The listed content stays as it was stored, without
      // the trimmed name or removed frame the check would return.
      preset->invalid = !validate_style_content(preset->content).has_value();
      list.presets.push_back(std::move(*preset));
      continue;
    }
    // An entry that cannot be read still shows up if it has a string id and name, so the user can
    // see it. Its other content is the default, not the stored one. Entries without both are left
    // out of the list but stay in the store.
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    auto name = entry.find("name");
    if (id == entry.end() || !id->is_string() || name == entry.end() || !name->is_string()) continue;
    StylePreset placeholder;
    placeholder.id = id->get<std::string>();
    placeholder.content.name = name->get<std::string>();
    placeholder.invalid = true;
    list.presets.push_back(std::move(placeholder));
  }
  if (stored->default_id) {
    // The default is passed on only if it names a listed, valid preset. Otherwise the list has no
    // default, while the stored id stays unchanged.
    for (const auto& preset : list.presets) {
      if (preset.id == *stored->default_id && !preset.invalid) {
        list.default_id = stored->default_id;
        break;
      }
    }
  }
  return list;
}

// Raw entries may be of any JSON type, so the object check comes before the lookup and the string
// check before get_ref, which throws on another type.
bool entry_has_id(const json& entry, const std::string& id) {
  if (!entry.is_object()) return false;
  auto found = entry.find("id");
  return found != entry.end() && found->is_string() && found->get_ref<const std::string&>() == id;
}

bool preset_name_taken(const std::vector<StylePreset>& presets, const std::optional<std::string>& id,
                       const std::string& name) {
  const auto wanted = settings::ascii_lower(name);
  for (const auto& preset : presets) {
    // The preset being saved does not clash with itself, so it can keep its name.
    if (id && preset.id == *id) continue;
    // Comparing sizes first avoids a lower-cased copy for names that cannot match.
    if (preset.content.name.size() == name.size() && settings::ascii_lower(preset.content.name) == wanted) return true;
  }
  return false;
}

AppResult<std::pair<PresetList, std::string>> put_style_preset(PresetStore& store, const std::optional<std::string>& id,
                                                               StyleContent content) {
  // std::mutex is not recursive, so a caller must not already hold this lock.
  std::lock_guard guard(store.lock());
  auto checked = validate_style_content(std::move(content));
  if (!checked) return std::unexpected(checked.error());
  auto listed = load_style_presets(store.db());
  if (!listed) return std::unexpected(listed.error());

  if (preset_name_taken(listed->presets, id, checked->name)) {
    const std::string base = checked->name;
    // Tries " (2)", " (3)" and so on until a name is free: with "Warm" and "warm (2)" taken,
    // "Warm" becomes "Warm (3)". The list is finite and the suffixes differ, so the loop ends.
    for (std::size_t n = 2;; ++n) {
      const auto suffix = fmt::format(" ({})", n);
      const auto suffix_chars = settings::char_count(suffix);
      // Shortens the base so that name and suffix fit the 40 characters validate_style_content
      // allows: " (2)" leaves 36 for the base, " (10)" leaves 35. The comparison keeps the
      // unsigned subtraction from wrapping.
      const std::size_t keep = suffix_chars >= 40 ? 0 : 40 - suffix_chars;
      auto candidate = settings::first_chars(base, keep) + suffix;
      if (!preset_name_taken(listed->presets, id, candidate)) {
        checked->name = std::move(candidate);
        break;
      }
    }
  }

  // The raw store is read again because the list above lacks the entries it could not show, and
  // saving from it would delete them.
  auto stored = read_preset_store(store.db());
  if (!stored) return std::unexpected(stored.error());
  std::string stored_id;
  bool replaced = false;
  if (id) {
    for (auto& entry : stored->presets) {
      if (entry_has_id(entry, *id)) {
        entry = preset_to_value(StylePreset{*id, *checked, false});
        stored_id = *id;
        replaced = true;
        break;
      }
    }
  }
  // An id that matches no entry leads here too, and the preset then gets a new id instead of the
  // given one. The limit counts raw entries, unreadable ones included; replacing an entry still
  // works at 50.
  if (!replaced) {
    if (stored->presets.size() >= kMaxPresets) {
      return std::unexpected(AppError::invalid_request("You can keep up to 50 style presets. Delete one first."));
    }
    stored_id = new_uuid_v4();
    stored->presets.push_back(preset_to_value(StylePreset{stored_id, *checked, false}));
  }
  if (auto saved = save_preset_store(store.db(), *stored); !saved) return std::unexpected(saved.error());
  auto fresh = load_style_presets(store.db());
  if (!fresh) return std::unexpected(fresh.error());
  return std::make_pair(std::move(*fresh), std::move(stored_id));
}

json preset_to_value(const StylePreset& preset) {
  json out{{"id", preset.id}};
  write_style_content(out, preset.content);
  return out;
}

std::string write_stored_presets(const Stored& stored) {
  // The stored text keeps "presets" before "default_id".
  return R"({"presets":)" + json(stored.presets).dump() + R"(,"default_id":)" +
         (stored.default_id ? json(*stored.default_id).dump() : "null") + "}";
}

// Fills an object the caller may have started, so keys set before the call, such as "id", come
// first in an ordered_json. A missing target size is written as null, not left out.
template <class Json>
void write_style_content(Json& out, const StyleContent& content) {
  out["name"] = content.name;
  out["frame"] = video::frame_style_value<Json>(content.frame);
  out["cursor"] = video::cursor_style_value<Json>(content.cursor);
  out["zoom"] = Json{{"less_motion", content.zoom.less_motion}};
  Json choice = Json::object();
  choice["preset"] = exports::wire_name(content.export_choice.preset);
  choice["container"] = settings::enum_name(content.export_choice.container);
  choice["target_size_mb"] =
      content.export_choice.target_size_mb ? Json(*content.export_choice.target_size_mb) : Json(nullptr);
  out["export"] = std::move(choice);
}

// The template's body is in this source file, so other sources can link only against the two
// instantiations named here. A further JSON type needs its own line.
template void write_style_content<json>(json&, const StyleContent&);
template void write_style_content<nlohmann::ordered_json>(nlohmann::ordered_json&, const StyleContent&);

nlohmann::ordered_json preset_list_to_value(const PresetList& list) {
  using ordered = nlohmann::ordered_json;
  auto presets = ordered::array();
  for (const auto& preset : list.presets) {
    ordered value = ordered::object();
    value["id"] = preset.id;
    write_style_content(value, preset.content);
    if (preset.invalid) value["invalid"] = true;
    presets.push_back(std::move(value));
  }
  return ordered{{"presets", std::move(presets)},
                 {"default_id", list.default_id ? ordered(*list.default_id) : ordered(nullptr)}};
}

nlohmann::ordered_json save_result_to_value(const PresetList& list, const std::string& id) {
  return nlohmann::ordered_json{{"presets", preset_list_to_value(list)}, {"id", id}};
}

}  // namespace kovane::presets
