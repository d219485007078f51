// The library commands that only read the database: the recordings list, one recording, the
// palette search and a recording's teleprompter script. Each runs as its own task and holds the
// library mutex only inside the database calls, never across a suspension.

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "database/connection.h"
#include "database/library_search.h"
#include "database/recording.h"
#include "database/recording_json.h"
#include "database/recording_query.h"
#include "database/recording_scripts.h"

namespace kovane::commands {

// `query` of list_recordings: {"section", "search"} (other keys ignored), or [section, search].
template <>
struct ArgReader<database::RecordingQuery> {
  static std::expected<database::RecordingQuery, std::string> read(const nlohmann::json& value) {
    const nlohmann::json* section = nullptr;
    const nlohmann::json* search = nullptr;
    if (value.is_object()) {
      auto found = value.find("section");
      if (found == value.end()) return std::unexpected(std::string("missing field `section`"));
      section = &*found;
      if (auto s = value.find("search"); s != value.end()) search = &*s;
    } else if (value.is_array()) {
      if (value.size() != 2) {
        return std::unexpected(
            fmt::format("invalid length {}, expected struct RecordingQuery with 2 elements", value.size()));
      }
      section = &value[0];
      search = &value[1];
    } else {
      return std::unexpected(invalid_type(value, "struct RecordingQuery"));
    }
    database::RecordingQuery query;
    auto read_section = section_of(*section);
    if (!read_section) return std::unexpected(read_section.error());
    query.section = *read_section;
    if (search && !search->is_null()) {
      if (!search->is_string()) return std::unexpected(invalid_type(*search, "a string"));
      query.search = search->get<std::string>();
    }
    return query;
  }

 private:
  static constexpr std::array<std::string_view, 4> kWords{"all", "today", "week", "favorites"};

  // A section word, or an object whose single key is one and whose value is null.
  static std::expected<database::LibrarySection, std::string> section_of(const nlohmann::json& value) {
    std::string word;
    if (value.is_string()) {
      word = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
      word = value.begin().key();
    } else {
      return std::unexpected(invalid_type(value, "string or map"));
    }
    for (std::size_t i = 0; i < kWords.size(); ++i) {
      if (kWords[i] == word) return static_cast<database::LibrarySection>(i);
    }
    return std::unexpected(
        fmt::format("unknown variant `{}`, expected one of `all`, `today`, `week`, `favorites`", word));
  }
};

namespace {

// The setup hook opens the library before any command can run; a missing handle is a fault.
AppResult<database::Db*> library_of(const Call& call) {
  if (!call.state().db) return std::unexpected(AppError::internal("The library database is not open."));
  return call.state().db.get();
}

runtime::Task<CommandResult> list_recordings(Call& call) {
  auto query = call.required<database::RecordingQuery>("query");
  if (!query) co_return std::unexpected(query.error());
  if (query->search) {
    if (auto fits = database::check_search_length(*query->search); !fits) co_return std::unexpected(fits.error());
  }
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  auto recordings = database::query_recordings(**db, *query, std::chrono::system_clock::now());
  if (!recordings) co_return std::unexpected(recordings.error());
  co_return prewritten(database::serialize_recordings(*recordings));
}

runtime::Task<CommandResult> get_recording(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  auto recording = database::recording_by_id(**db, *id);
  if (!recording) co_return std::unexpected(recording.error());
  co_return prewritten(database::serialize_recording(*recording));
}

runtime::Task<CommandResult> search(Call& call) {
  auto text = call.required<std::string>("query");
  if (!text) co_return std::unexpected(text.error());
  if (auto fits = database::check_search_length(*text); !fits) co_return std::unexpected(fits.error());
  const std::string trimmed = database::trim_search(*text);
  if (trimmed.empty()) co_return nlohmann::json::array();
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  auto hits = database::search_library(**db, trimmed);
  if (!hits) co_return std::unexpected(hits.error());
  co_return database::search_hits_to_json<nlohmann::json>(*hits);
}

runtime::Task<CommandResult> get_recording_script(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  if (auto recording = database::recording_by_id(**db, *id); !recording) co_return std::unexpected(recording.error());
  auto script = database::load_recording_script(**db, *id);
  if (!script) co_return std::unexpected(script.error());
  co_return *script ? nlohmann::json(**script) : nlohmann::json(nullptr);
}

constexpr std::array<CommandEntry, 4> kLibraryCommands{{
    {"list_recordings", &list_recordings},
    {"get_recording", &get_recording},
    {"search", &search},
    {"get_recording_script", &get_recording_script},
}};

}  // namespace

std::span<const CommandEntry> library_commands() {
  return kLibraryCommands;
}

}  // namespace kovane::commands
