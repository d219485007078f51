// The library commands on recording and screenshot rows: lists, search, one recording, rename,
// favourite, delete, and a recording's teleprompter script. Each runs as its own task and holds
// the library mutex only inside the database calls, never across a suspension.

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "commands/library_handlers.h"
#include "commands/prewritten.h"
#include "commands/registry.h"
#include "core/events.h"
#include "core/library_deletion.h"
#include "core/recording_locks.h"
#include "core/unicode_text.h"
#include "database/connection.h"
#include "database/library_search.h"
#include "database/recording.h"
#include "database/recording_changes.h"
#include "database/recording_json.h"
#include "database/recording_query.h"
#include "database/recording_scripts.h"
#include "database/screenshot_json.h"
#include "database/screenshots.h"

namespace kovane::commands {

// `query` of list_recordings: {"section", "search"} (other keys ignored), or [section, search].
template <>
struct ArgReader<database::RecordingQuery> {
  // Takes {"section": "week"} or ["week", "clip"]. The object may leave out `search`; the array
  // must have exactly two elements, so a query without a search is ["week", null]. Both forms only
  // set the two pointers, which refer into the JSON value, and then share the checks below.
  static std::expected<database::RecordingQuery, std::string> read(const nlohmann::json& value) {
    const nlohmann::json* section = nullptr;
    const nlohmann::json* search = nullptr;
    if (value.is_object()) {
      auto found = value.find("section");
      // Only `section` is required, so only its absence is an error.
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
    // A missing key and an explicit null mean the same: query.search stays unset.
    if (search && !search->is_null()) {
      if (!search->is_string()) return std::unexpected(invalid_type(*search, "a string"));
      query.search = search->get<std::string>();
    }
    return query;
  }

 private:
  // A word's position here is cast straight to LibrarySection, so the order must match the
  // enumerators. "week" stands at index 2 and becomes the section with value 2.
  static constexpr std::array<std::string_view, 4> kWords{"all", "today", "week", "favorites"};

  // A section word, or an object whose single key is one and whose value is null.
  static std::expected<database::LibrarySection, std::string> section_of(const nlohmann::json& value) {
    // Reduces both accepted forms to one word: "today" and {"today": null} are read alike. An
    // object with two keys, or with a value other than null, is a wrong type and not an unknown
    // word.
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
  // Borrowed from the state, which keeps ownership.
  return call.state().db.get();
}

// The search length is checked before the library is touched, so an overlong search is refused
// whatever state the library is in. The current time is passed in as an argument, taken once for
// the whole query.
runtime::Task<CommandResult> list_recordings(Call& call) {
  auto query = call.required<database::RecordingQuery>("query");
  if (!query) co_return std::unexpected(query.error());
  if (query->search) {
    if (auto fits = database::check_search_length(*query->search); !fits) co_return std::unexpected(fits.error());
  }
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  auto text = database::list_recordings_text(**db, *query, std::chrono::system_clock::now());
  if (!text) co_return std::unexpected(text.error());
  // The database layer has already produced the JSON text, so it is moved along without being
  // parsed again.
  co_return prewritten(std::move(*text));
}

// The identifier is validated before any lookup, so a malformed id is an invalid request, while a
// well-formed id goes to the database, whose error is passed on as it is.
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
  // The length is measured on the text as sent, before trimming, so surrounding white space counts
  // towards the limit.
  if (auto fits = database::check_search_length(*text); !fits) co_return std::unexpected(fits.error());
  const std::string trimmed = database::trim_search(*text);
  // A search of nothing but white space answers with an empty list and never reaches the library.
  if (trimmed.empty()) co_return nlohmann::json::array();
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  auto hits = database::search_library(**db, trimmed);
  if (!hits) co_return std::unexpected(hits.error());
  co_return prewritten(database::search_hits_to_json<nlohmann::ordered_json>(*hits));
}

runtime::Task<CommandResult> get_recording_script(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  // Looks up the recording only for its error. Without this step an unknown id could not be told
  // from a recording that has no script.
  if (auto recording = database::recording_by_id(**db, *id); !recording) co_return std::unexpected(recording.error());
  auto script = database::load_recording_script(**db, *id);
  if (!script) co_return std::unexpected(script.error());
  // The first star opens the result, the second the optional inside it. A recording without a
  // script answers null, which is not an error.
  co_return *script ? nlohmann::json(**script) : nlohmann::json(nullptr);
}

// Counted in code points, not bytes: 200 letters that take two bytes each in UTF-8 make 400 bytes
// and still fit.
constexpr std::size_t kMaxTitleChars = 200;

// Control characters go wherever they stand, then white space at both ends.
std::optional<std::string> cleaned_title(std::string_view title) {
  // Removing control characters first matters. In a title made of space, bell, space, "Demo",
  // trimming first would stop at the bell and leave a space in front once the bell is gone; in
  // this order the result is "Demo".
  std::u32string kept;
  for (char32_t c : text::decode_utf8_lossy(title)) {
    if (!text::is_control(c)) kept.push_back(c);
  }
  const std::u32string trimmed = text::trim_white_space(kept);
  // Measured after the cleaning, so a title of only spaces or control characters is refused, and a
  // long one may pass once its padding is gone.
  if (trimmed.empty() || trimmed.size() > kMaxTitleChars) return std::nullopt;
  return text::encode_utf8(trimmed);
}

// Tells listeners which list to refresh: `kind` is "recordings" or "screenshots". Call it after
// the change is in the database, so that a listener who reads at once finds the new state.
void announce(const Call& call, std::string_view kind) {
  emit_app_event(call.state(), "library://changed", nlohmann::json{{"kind", kind}});
}

// After an update: no changed row is NotFound; otherwise the fresh row, announced.
CommandResult changed_recording(const Call& call, const std::string& id, AppResult<std::int64_t> changed) {
  // `changed` is the result of an update that has already run, with the number of rows it touched.
  // The caller must have checked the library handle through library_of, because it is dereferenced
  // below without another test.
  if (!changed) return std::unexpected(changed.error());
  if (*changed == 0) return std::unexpected(AppError::not_found("The recording"));
  auto recording = database::recording_by_id(*call.state().db, id);
  if (!recording) return std::unexpected(recording.error());
  // Sent only after the row was read back. If that read fails the update stands, but the page gets
  // the error and no event goes out.
  announce(call, "recordings");
  return prewritten(database::serialize_recording(*recording));
}

// Both arguments are read before either is judged, so a missing `title` is reported ahead of a
// malformed `id`. The title is cleaned before the library is opened, and the cleaned form is what
// gets stored.
runtime::Task<CommandResult> rename_recording(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  auto title = call.required<std::string>("title");
  if (!title) co_return std::unexpected(title.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  auto cleaned = cleaned_title(*title);
  if (!cleaned) co_return std::unexpected(AppError::invalid_request("Titles must be between 1 and 200 characters."));
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  // The update is an argument, so it runs before changed_recording starts; the row read back there
  // already carries the new title.
  co_return changed_recording(call, *id, database::set_recording_title(**db, *id, *cleaned));
}

runtime::Task<CommandResult> set_recording_favorite(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  auto favorite = call.required<bool>("favorite");
  if (!favorite) co_return std::unexpected(favorite.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  // Follows the same path as a rename: zero changed rows means not found, otherwise the fresh row
  // is returned and announced.
  co_return changed_recording(call, *id, database::set_recording_favorite(**db, *id, *favorite));
}

runtime::Task<CommandResult> delete_recording(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  // Waits for a rebuild or a hand-out of the same file, and keeps new ones out until it is gone.
  auto held = co_await call.state().recording_locks->lock(*id);
  // Read after the lock is held, not before: whoever held it earlier may have changed the row, and
  // a path read sooner could be out of date. The lock object lives until the coroutine ends, so it
  // also covers the deletion, the side files and the event.
  auto recording = database::recording_by_id(**db, *id);
  if (!recording) co_return std::unexpected(recording.error());
  auto deleted =
      co_await trash_and_delete(call.core(), database::TrashItem::Recording, recording->id, recording->file_path);
  // On failure the handler stops here: the side files stay and no event is sent.
  if (!deleted) co_return std::unexpected(deleted.error());
  // Works from the copy of the row read before the deletion, so it does not need the row to exist
  // any longer.
  remove_recording_side_files(call.state(), *recording);
  announce(call, "recordings");
  co_return nlohmann::json(nullptr);
}

// The result nests an error check around an optional: the first test is for a value of the wrong
// type, the second for a search that was given. A missing or null search is passed on unset and
// skips the length check.
runtime::Task<CommandResult> list_screenshots(Call& call) {
  auto search = call.optional<std::string>("search");
  if (!search) co_return std::unexpected(search.error());
  if (*search) {
    if (auto fits = database::check_search_length(**search); !fits) co_return std::unexpected(fits.error());
  }
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  auto text = database::list_screenshots_text(**db, *search);
  if (!text) co_return std::unexpected(text.error());
  co_return prewritten(std::move(*text));
}

// Goes through the same steps as delete_recording, but without the recording lock: read the row,
// delete, then remove the side files and announce. A failure at any step skips those after it.
runtime::Task<CommandResult> delete_screenshot(Call& call) {
  auto id = library::checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto db = library_of(call);
  if (!db) co_return std::unexpected(db.error());
  auto shot = database::screenshot_by_id(**db, *id);
  if (!shot) co_return std::unexpected(shot.error());
  auto deleted = co_await trash_and_delete(call.core(), database::TrashItem::Screenshot, shot->id, shot->file_path);
  if (!deleted) co_return std::unexpected(deleted.error());
  // Placed after the error check, so a screenshot that could not be deleted keeps its side files.
  remove_screenshot_side_files(call.state(), *shot);
  announce(call, "screenshots");
  co_return nlohmann::json(nullptr);
}

// The first nine handlers are local to this file; those under library:: are defined elsewhere and
// only registered here. The 36 must equal the number of rows: too many rows do not compile, but
// too few leave entries with an empty name and a null handler.
constexpr std::array<CommandEntry, 36> kLibraryCommands{{
    {"list_recordings", &list_recordings},
    {"get_recording", &get_recording},
    {"search", &search},
    {"get_recording_script", &get_recording_script},
    {"rename_recording", &rename_recording},
    {"set_recording_favorite", &set_recording_favorite},
    {"delete_recording", &delete_recording},
    {"list_screenshots", &list_screenshots},
    {"delete_screenshot", &delete_screenshot},
    {"reveal_recording", &library::reveal_recording},
    {"copy_recording", &library::copy_recording},
    {"save_recording_as", &library::save_recording_as},
    {"save_original_as", &library::save_original_as},
    {"share_recording", &library::share_recording},
    {"reveal_screenshot", &library::reveal_screenshot},
    {"copy_screenshot", &library::copy_screenshot},
    {"open_screenshot", &library::open_screenshot},
    {"share_screenshot", &library::share_screenshot},
    {"save_screenshot_as", &library::save_screenshot_as},
    {"get_screenshot_data", &library::get_screenshot_data},
    {"save_annotated_screenshot", &library::save_annotated_screenshot},
    {"copy_screenshot_text", &library::copy_screenshot_text},
    {"pin_screenshot", &library::pin_screenshot},
    {"unpin_all", &library::unpin_all},
    {"copy_image_data", &library::copy_image_data},
    {"take_screenshot", &library::take_screenshot},
    {"start_scroll_capture", &library::start_scroll_capture},
    {"finish_scroll_capture", &library::finish_scroll_capture},
    {"cancel_scroll_capture", &library::cancel_scroll_capture},
    {"get_keystroke_labels", &library::get_keystroke_labels},
    {"set_keystrokes", &library::set_keystrokes},
    {"add_zooms", &library::add_zooms},
    {"use_original_recording", &library::use_original_recording},
    {"get_edit_draft", &library::get_edit_draft},
    {"save_edit_draft", &library::save_edit_draft},
    {"get_preview_frames", &library::get_preview_frames},
}};

}  // namespace

namespace library {

// Joins the two steps that handlers taking an `id` begin with. A missing or non-string id is
// rejected with the command layer's plain text, a malformed one with an AppError object. The
// string is moved out of the local result, so the caller owns it.
std::expected<std::string, Rejection> checked_id(const Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) return std::unexpected(id.error());
  if (auto valid = validate_identifier(*id); !valid) return std::unexpected(Rejection(valid.error()));
  return std::move(*id);
}

}  // namespace library

// The span points at a constant with static storage, so it may be kept for as long as the program
// runs.
std::span<const CommandEntry> library_commands() {
  return kLibraryCommands;
}

}  // namespace kovane::commands
