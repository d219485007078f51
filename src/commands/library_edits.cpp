// The library commands on what is drawn into a recording's library file after capture: its key
// labels, its automatic zooms, and the way back to the original capture.

#include <algorithm>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "commands/library_handlers.h"
#include "commands/prewritten.h"
#include "core/events.h"
#include "core/recording_locks.h"
#include "database/recording.h"
#include "database/recording_changes.h"
#include "database/recording_json.h"
#include "keystrokes/rebuild.h"
#include "keystrokes/track.h"
#include "motion/auto_zoom.h"

namespace kovane::commands::library {
namespace {

// The cap is on the ids as sent, counted before unknown ones and repeats are dropped. Exactly
// 100000 pass, while 100001 are refused even if they are all the same id.
constexpr std::size_t kMaxHiddenLabels = 100000;

// A missing file, a folder and a path that cannot be examined all give false. The error_code
// overload keeps a filesystem error from being thrown out of a handler.
bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The recording's keystroke track when its file is there.
std::optional<database::KeystrokeTrack> present_track(const database::Recording& recording) {
  // The emptiness test must come first, since the path can only be read from a track the row has.
  // A row without a track and a row whose track file is gone look the same to the callers.
  if (!recording.keystroke_track || !is_regular_file(recording.keystroke_track->path)) return std::nullopt;
  return recording.keystroke_track;
}

// ordered_json keeps the keys in the order written here, where plain nlohmann::json would sort
// them by name.
nlohmann::ordered_json label_json(const keystrokes::KeystrokeLabel& label) {
  nlohmann::ordered_json steps = nlohmann::ordered_json::array();
  for (const auto& step : label.steps) steps.push_back({{"t", step.t}, {"text", step.text}});
  return {{"id", label.id}, {"start", label.start}, {"end", label.end}, {"text", label.text}, {"steps", steps}};
}

// The ids of `asked` that some label has, ascending, without repeats.
std::vector<std::uint32_t> known_hidden(std::vector<std::uint32_t> asked,
                                        const std::vector<keystrokes::KeystrokeLabel>& labels) {
  // Each asked id is searched for among all the labels, so the work grows with the product of the
  // two counts. The cap in set_keystrokes bounds the asked side.
  std::erase_if(asked, [&](std::uint32_t id) {
    return std::none_of(labels.begin(), labels.end(), [&](const auto& label) { return label.id == id; });
  });
  // std::unique only drops equal neighbours, so the sort has to come first. With labels 3 and 7,
  // asking for {7, 3, 7, 9} loses 9 above, becomes {3, 7, 7} here and ends as {3, 7}.
  std::sort(asked.begin(), asked.end());
  asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
  return asked;
}

}  // namespace

// Answers with the labels read from the track file. The row's shown and hidden settings are not
// consulted, so a label the user has hidden is not left out here.
runtime::Task<CommandResult> get_keystroke_labels(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto recording = database::recording_by_id(*call.state().db, *id);
  if (!recording) co_return std::unexpected(recording.error());
  auto track = present_track(*recording);
  if (!track) co_return std::unexpected(AppError::not_found("The keystroke track"));
  auto labels = keystrokes::read_track(track->path);
  if (!labels) co_return std::unexpected(labels.error());
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& label : *labels) list.push_back(label_json(label));
  co_return prewritten(nlohmann::ordered_json{{"labels", std::move(list)}});
}

// Stores which labels are shown or hidden, then starts a rebuild of the recording's file without
// waiting for it. The arguments are checked before the lock is asked for, so a bad request never
// queues behind other work on the recording.
runtime::Task<CommandResult> set_keystrokes(Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) co_return std::unexpected(id.error());
  auto shown = call.required<bool>("shown");
  if (!shown) co_return std::unexpected(shown.error());
  auto hidden = call.required<std::vector<std::uint32_t>>("hidden");
  if (!hidden) co_return std::unexpected(hidden.error());
  // The id is checked after all three arguments are read, so a missing "shown" or "hidden" is
  // reported ahead of a malformed id.
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(valid.error());
  if (hidden->size() > kMaxHiddenLabels) co_return std::unexpected(AppError::invalid_request("Too many labels."));

  database::Db& db = *call.state().db;
  // The row's labels change only between rebuilds of its file, and never under a hand-out.
  auto held = co_await call.state().recording_locks->lock(*id);
  // Read only once the lock is held. The track stored below is built from this row, and a row read
  // earlier could put back values that a rebuild had since replaced.
  auto recording = database::recording_by_id(db, *id);
  if (!recording) co_return std::unexpected(recording.error());
  auto track = present_track(*recording);
  if (!track) {
    co_return std::unexpected(AppError::invalid_request(
        "This recording has no keystroke labels to change. They are only kept when Show keystrokes is on while "
        "recording."));
  }
  auto labels = keystrokes::read_track(track->path);
  if (!labels) co_return std::unexpected(labels.error());

  // The track is stored whole, so path and baked are carried over from the row, and only shown and
  // hidden come from the caller.
  const database::KeystrokeTrack wanted{
      .path = track->path, .shown = *shown, .hidden = known_hidden(std::move(*hidden), *labels), .baked = track->baked};
  if (auto stored = database::set_keystroke_track(db, *id, database::serialize_keystroke_track(wanted)); !stored) {
    co_return std::unexpected(stored.error());
  }
  // The answer is the row as this change left it, read before the rebuild can move on from it.
  auto changed = database::recording_by_id(db, *id);
  // The lock is still held at this point and is let go when this coroutine ends. An error inside
  // the rebuild does not reach this caller, whose answer covers the stored settings only.
  keystrokes::bake::spawn_rebuild(call.core(), *id);
  // Sent before the re-read is checked: the new settings are already stored, so listeners must
  // hear of them even when reading the row back failed.
  emit_app_event(call.state(), "library://changed", nlohmann::json{{"kind", "recordings"}});
  if (!changed) co_return std::unexpected(changed.error());
  co_return prewritten(database::serialize_recording(*changed));
}

// Any outcome that is not an error counts as success, and the page tells the outcomes apart by the
// name sent back.
runtime::Task<CommandResult> add_zooms(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto outcome = co_await motion::apply_auto_zoom(call.core(), *id);
  if (!outcome) co_return std::unexpected(outcome.error());
  co_return nlohmann::json(motion::wire_name(*outcome));
}

// Rebuilds the library file with its zooms removed. The row must be marked zoomed and its raw
// capture must still be on disk, and each condition is tested first so that it gets its own
// message.
runtime::Task<CommandResult> use_original_recording(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto recording = database::recording_by_id(*call.state().db, *id);
  if (!recording) co_return std::unexpected(recording.error());
  if (!recording->zoomed)
    co_return std::unexpected(AppError::invalid_request("This recording is already the original."));
  if (!recording->raw_file_path || !is_regular_file(*recording->raw_file_path)) {
    co_return std::unexpected(AppError::not_found("The original recording file"));
  }
  // Awaited, unlike the rebuild that set_keystrokes starts, so the null answer is sent only after
  // the rebuild has ended without an error.
  auto restored =
      co_await keystrokes::bake::rebuild_library_file(call.core(), *id, keystrokes::bake::RebuildZooms::Remove);
  if (!restored) {
    // Whatever kind of error the rebuild gave, the caller gets an internal one. Only the message
    // of the first error is kept, after the prefix.
    co_return std::unexpected(AppError::internal("The original could not be restored: " + restored.error().message));
  }
  co_return nlohmann::json(nullptr);
}

}  // namespace kovane::commands::library
