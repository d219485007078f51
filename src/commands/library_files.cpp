// The library commands that hand a stored file to the desktop: reveal, copy, save as, share and
// open. None of them changes the library.

#include <nlohmann/json.hpp>

#include "commands/library_handlers.h"
#include "core/recording_locks.h"
#include "database/recording.h"
#include "database/screenshots.h"
#include "filesystem/file_names.h"
#include "keystrokes/bake.h"
#include "platform/native/invoker.h"
#include "platform/native/media.h"
#include "platform/native/requests.h"
#include "screenshots/hand_out_checks.h"
#include "screenshots/store.h"
#include "video/hand_out.h"

namespace kovane::commands {

// The share anchor: {"x","y","width","height"} (other keys ignored) or [x, y, width, height].
template <>
struct ArgReader<native::Rect> {
  // Both shapes end in the same four doubles. The first element or field that does not fit ends
  // the reading with a message, so a half-filled rectangle is never returned.
  static std::expected<native::Rect, std::string> read(const nlohmann::json& value) {
    native::Rect rect;
    if (value.is_array()) {
      // The exact length must be settled before the loop, because indexing a const JSON array past
      // its end is not checked. An array of five gives "invalid length 5, expected struct Rect
      // with 4 elements".
      if (value.size() != 4) {
        return std::unexpected("invalid length " + std::to_string(value.size()) +
                               ", expected struct Rect with 4 elements");
      }
      // The order of these pointers gives each array position its meaning: [10, 20, 300, 40]
      // becomes x 10, y 20, width 300 and height 40.
      double* fields[] = {&rect.x, &rect.y, &rect.width, &rect.height};
      for (std::size_t i = 0; i < 4; ++i) {
        // Whole numbers count as numbers too, so 10 is read as 10.0, while the string "10" is
        // refused.
        if (!value[i].is_number()) return std::unexpected(invalid_type(value[i], "f64"));
        *fields[i] = value[i].get<double>();
      }
      return rect;
    }
    if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Rect"));
    const std::pair<const char*, double*> fields[] = {
        {"x", &rect.x}, {"y", &rect.y}, {"width", &rect.width}, {"height", &rect.height}};
    // Fields are looked up in the order listed, so the first one absent is the one named: {"x": 1,
    // "width": 5} reports `y`, not `height`.
    for (const auto& [key, out] : fields) {
      auto found = value.find(key);
      if (found == value.end()) return std::unexpected(std::string("missing field `") + key + "`");
      // A field that is present but null gets past the lookup above and is refused here as a wrong
      // type, not as a missing field.
      if (!found->is_number()) return std::unexpected(invalid_type(*found, "f64"));
      *out = found->get<double>();
    }
    return rect;
  }
};

namespace library {
namespace {

// A recording's library file on its way out, with the recording's lock held until it has left:
// no rebuild replaces it and no delete removes it in the meantime.
struct HandOut {
  // The guard moves along with the struct, so the lock lasts as long as the HandOut does. A caller
  // must keep it in a local until the awaited hand-out has finished.
  RecordingLocks::Guard held;
  database::Recording recording;
};

// The lock, the ensure-baked step, the row, and a regular file at its library path.
runtime::Task<AppResult<HandOut>> recording_to_hand_out(Call& call, std::string id, std::string_view missing) {
  // The id is taken by value so that the coroutine owns it across its suspensions. `missing` is
  // only a view, so its text must outlive the task; the callers here pass string literals.
  auto held = co_await call.state().recording_locks->lock(id);
  // This step expects the lock to be held already, so it cannot move above the line that takes it.
  // If it fails, nothing is handed out and the lock is released on return.
  if (auto baked = co_await keystrokes::bake::ensure_baked_while_locked(call.core(), id); !baked) {
    co_return std::unexpected(std::move(baked.error()));
  }
  // Read after the step above, which may change the row. A row fetched earlier could still
  // describe the recording as it was before.
  auto recording = database::recording_by_id(*call.state().db, id);
  if (!recording) co_return std::unexpected(std::move(recording.error()));
  // A folder or a missing file never leaves; the caller's message names what is missing.
  if (!screenshots::is_regular_file_at(recording->file_path)) co_return std::unexpected(AppError::not_found(missing));
  // Moving the guard out passes the lock to the caller with no gap in which a rebuild or a delete
  // could get in.
  co_return HandOut{std::move(held), std::move(*recording)};
}

// Turns a status into a command's answer: the error as it is, or null, since success carries no
// value.
CommandResult answer(const AppStatus& status) {
  if (!status) return std::unexpected(status.error());
  return nlohmann::json(nullptr);
}

// A save that ended without a path is not an error. The page gets null in that case and the path
// as a string otherwise.
CommandResult answer_saved(AppResult<native::SavedAs> saved) {
  if (!saved) return std::unexpected(saved.error());
  return saved->path ? nlohmann::json(*saved->path) : nlohmann::json(nullptr);
}

struct ShareArgs {
  std::string id;
  std::optional<native::Rect> anchor;
};

// Shared by both share commands. A malformed anchor is reported ahead of a malformed id, because
// the id is checked only once both arguments are read. With no anchor given, the field stays
// empty.
std::expected<ShareArgs, Rejection> share_args(const Call& call) {
  auto id = call.required<std::string>("id");
  if (!id) return std::unexpected(id.error());
  auto anchor = call.optional<native::Rect>("anchor");
  if (!anchor) return std::unexpected(anchor.error());
  if (auto valid = validate_identifier(*id); !valid) return std::unexpected(Rejection(valid.error()));
  return ShareArgs{std::move(*id), std::move(*anchor)};
}

// Hands a screenshot's file to the native method named by the caller. The method name is taken by
// value so that the coroutine still owns it after suspending, and the content of a successful
// reply is dropped in favour of null.
runtime::Task<CommandResult> screenshot_native_call(Call& call, std::string method) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto file = screenshots::screenshot_file(call.state(), *id);
  if (!file) co_return std::unexpected(file.error());
  auto reply = co_await native::native_call(call.state().native, std::move(method), native::path_params(*file));
  if (!reply) co_return std::unexpected(reply.error());
  co_return nlohmann::json(nullptr);
}

}  // namespace

runtime::Task<CommandResult> reveal_recording(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  // `out` has to stay alive until the final co_await is done, since it holds the recording's lock.
  // The other recording commands built on this helper depend on the same thing.
  auto out = co_await recording_to_hand_out(call, *id, "The file");
  if (!out) co_return std::unexpected(out.error());
  co_return answer(co_await video::reveal_in_finder(call.core(), out->recording.file_path));
}

runtime::Task<CommandResult> copy_recording(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto out = co_await recording_to_hand_out(call, *id, "The recording file");
  if (!out) co_return std::unexpected(out.error());
  // The lock covers the native call itself and ends soon after its reply. It does not last until
  // the user pastes the file.
  auto copied = co_await native::native_call(call.state().native, "copy_file_to_clipboard",
                                             native::path_params(out->recording.file_path));
  if (!copied) co_return std::unexpected(copied.error());
  co_return nlohmann::json(nullptr);
}

runtime::Task<CommandResult> save_recording_as(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto out = co_await recording_to_hand_out(call, *id, "The recording file");
  if (!out) co_return std::unexpected(out.error());
  // The proposed name is built from the recording's title together with its stored path. It is
  // only a proposal: the answer carries the path that the save reports back.
  std::string name = filesystem::file_name_for_title(out->recording.title, out->recording.file_path);
  co_return answer_saved(co_await native::save_file_as(call.state().native, out->recording.file_path, std::move(name)));
}

// Takes the lock itself instead of going through recording_to_hand_out. The file that leaves is
// the raw capture, not the library file, so there is no need to bring the library file up to date
// first.
runtime::Task<CommandResult> save_original_as(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto held = co_await call.state().recording_locks->lock(*id);
  auto recording = database::recording_by_id(*call.state().db, *id);
  if (!recording) co_return std::unexpected(recording.error());
  // An empty raw path means there is no second file to save, which is answered as an invalid
  // request. A path that is set but fails the check below is answered as not found.
  if (!recording->raw_file_path) {
    co_return std::unexpected(
        AppError::invalid_request("This recording has no separate original — it was never zoomed."));
  }
  const std::string original = *recording->raw_file_path;
  if (!screenshots::is_clean_capture_file(call.state(), original)) {
    co_return std::unexpected(AppError::not_found("The original recording file"));
  }
  // The suffix keeps the proposed name apart from that of the library file: a recording titled
  // "Demo" is proposed from "Demo (Original)".
  std::string name = filesystem::file_name_for_title(recording->title + " (Original)", original);
  co_return answer_saved(co_await native::save_file_as(call.state().native, original, std::move(name)));
}

// The anchor is passed on as it was read, empty included. The lock is held until share_files has
// returned its status.
runtime::Task<CommandResult> share_recording(Call& call) {
  auto args = share_args(call);
  if (!args) co_return std::unexpected(args.error());
  auto out = co_await recording_to_hand_out(call, args->id, "The file");
  if (!out) co_return std::unexpected(out.error());
  co_return answer(co_await video::share_files(call.core(), out->recording.file_path, args->anchor));
}

// Screenshots take no recording lock and have no baking step, so the stored file is looked up by
// id and handed straight on.
runtime::Task<CommandResult> reveal_screenshot(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto file = screenshots::screenshot_file(call.state(), *id);
  if (!file) co_return std::unexpected(file.error());
  co_return answer(co_await video::reveal_in_finder(call.core(), *file));
}

// The helper's answer passes through unchanged, null or error. Only the native method name differs
// from open_screenshot.
runtime::Task<CommandResult> copy_screenshot(Call& call) {
  co_return co_await screenshot_native_call(call, "copy_image_to_clipboard");
}

runtime::Task<CommandResult> open_screenshot(Call& call) {
  co_return co_await screenshot_native_call(call, "open_with_default_app");
}

// Reads its arguments just as share_recording does, so the anchor may come in either of the two
// shapes here as well.
runtime::Task<CommandResult> share_screenshot(Call& call) {
  auto args = share_args(call);
  if (!args) co_return std::unexpected(args.error());
  auto file = screenshots::screenshot_file(call.state(), args->id);
  if (!file) co_return std::unexpected(file.error());
  co_return answer(co_await video::share_files(call.core(), *file, args->anchor));
}

runtime::Task<CommandResult> save_screenshot_as(Call& call) {
  auto id = checked_id(call);
  if (!id) co_return std::unexpected(id.error());
  auto file = screenshots::screenshot_file(call.state(), *id);
  if (!file) co_return std::unexpected(file.error());
  // The file is found first and the row is read only for its title. If both lookups would fail,
  // the caller sees the error about the file.
  auto shot = database::screenshot_by_id(*call.state().db, *id);
  if (!shot) co_return std::unexpected(shot.error());
  std::string name = filesystem::file_name_for_title(shot->title, *file);
  co_return answer_saved(co_await native::save_file_as(call.state().native, *file, std::move(name)));
}

}  // namespace library
}  // namespace kovane::commands
