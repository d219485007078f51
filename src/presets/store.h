#pragma once

// The user's style presets: one JSON document in the app_settings row "style_presets", read
// afresh by every operation (no copy in memory). Changes of the store are serialised by the
// store's mutex, always taken before the database's; listing and export read without it.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "errors/app_error.h"
#include "presets/style.h"

namespace kovane {
struct Core;
namespace database {
class Db;
}
}  // namespace kovane

namespace kovane::presets {

inline constexpr std::size_t kMaxPresets = 50;

// Shared by the preset commands on the task pool.
class PresetStore {
 public:
  explicit PresetStore(std::shared_ptr<database::Db> db) : db_(std::move(db)) {}
  database::Db& db() const { return *db_; }
  // Held from the first read of a read-change-write to the listing after its write.
  std::mutex& lock() { return mutex_; }

 private:
  std::shared_ptr<database::Db> db_;
  std::mutex mutex_;
};

// The stored form: raw entries (kept as they are, readable or not) and the default's id.
struct Stored {
  std::vector<nlohmann::json> presets;
  std::optional<std::string> default_id;
};

// The list form returned to the page.
struct PresetList {
  std::vector<StylePreset> presets;
  std::optional<std::string> default_id;
};

// The stored text; an unreadable one is kept under "style_presets.unreadable" and replaced by an
// empty store.
AppResult<Stored> read_preset_store(database::Db& db);
AppStatus save_preset_store(database::Db& db, const Stored& stored);
// Every readable entry, marked invalid when its content fails the checks; placeholders for
// entries with a string id and name that cannot be read.
AppResult<PresetList> load_style_presets(database::Db& db);
// Replaces the entry with `id`, or adds a new one (new UUID) under a name not yet taken.
AppResult<std::pair<PresetList, std::string>> put_style_preset(PresetStore& store, const std::optional<std::string>& id,
                                                               StyleContent content);

// A raw entry that is an object whose "id" is the string `id`.
bool entry_has_id(const nlohmann::json& entry, const std::string& id);

bool preset_name_taken(const std::vector<StylePreset>& presets, const std::optional<std::string>& id,
                       const std::string& name);

nlohmann::json preset_to_value(const StylePreset& preset);
std::string write_stored_presets(const Stored& stored);
// The content's keys, in the order the page and the preset file list them with
// nlohmann::ordered_json: name, frame, cursor, zoom, export; nlohmann::json (sorted) for the store.
template <class Json>
void write_style_content(Json& out, const StyleContent& content);
// The list form the page receives, its keys in their fixed order: {"presets":[...],"default_id":...},
// each preset's "id" first and "invalid": true last, only on invalid presets.
nlohmann::ordered_json preset_list_to_value(const PresetList& list);
// {"presets": the list form, "id": the stored preset's id}.
nlohmann::ordered_json save_result_to_value(const PresetList& list, const std::string& id);

}  // namespace kovane::presets
