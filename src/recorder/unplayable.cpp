/*
 * Closes interrupted sessions whose capture has no playable video. settle_unplayable_sessions
 * walks the listed sessions one at a time: probe_playable either accepts the capture, which leaves
 * the session alone, or gives the reason that settle_unplayable builds its final message from.
 * Failures are logged and the walk goes on, so one bad session doesn't hold up the others.
 */
#include "recorder/unplayable.h"

#include <fmt/format.h>

#include "logging/log.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "platform/native/requests.h"
#include "recorder/journal.h"
#include "recorder/recorder.h"
#include "runtime/async_mutex.h"
#include "settings/settings_store.h"

namespace kovane::recorder::recovery {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kovane_capture_lib::recorder::recovery";

AppError unrecoverable(std::string message) {
  return AppError::make(AppErrorCode::RecoveryFailed, std::move(message));
}

}  // namespace

runtime::Task<AppResult<native::MediaInfo>> probe_playable(CoreRef core, fs::path capture) {
  auto probed = co_await native::probe_media(core->native, capture.string());
  if (!probed) {
    co_return std::unexpected(
        unrecoverable("The unfinished recording couldn't be read. It may not contain a complete video segment."));
  }
  // A successful probe is not enough: a duration of zero, below zero or NaN is refused too.
  if (!probed->playable || !(probed->duration_seconds > 0)) {
    co_return std::unexpected(unrecoverable("The unfinished recording doesn't contain any playable video."));
  }
  co_return std::move(*probed);
}

runtime::Task<AppResult<AppError>> settle_unplayable(CoreRef core, RecordingSessionRow row, fs::path capture,
                                                     AppError reason) {
  // The Trash comes before every other change. If it refuses, the row is still 'interrupted' and
  // the folder still there, so a later start can try again.
  auto trashed = co_await native::native_call(core->native, "move_to_trash", native::path_params(capture.string()));
  if (!trashed) co_return std::unexpected(std::move(trashed.error()));
  // The folder can only be empty once the capture has left it, hence after the move.
  remove_session_folder_if_empty(*core, row.temp_path);
  AppError settled = unrecoverable(fmt::format("{} Its data was moved to the Trash.", reason.message));
  // The capture is safe in the Trash whatever this write does; a row left 'interrupted' is found
  // empty by the next listing.
  if (auto written = journal_update_state(*core->db, row.id, "empty", settled.message); !written) {
    log::warn(kTarget, "an unplayable session could not be closed: {}", written.error().display());
  }
  log::warn(kTarget, "an unfinished recording held no playable video; its capture went to the Trash");
  co_return settled;
}

runtime::Task<void> settle_unplayable_sessions(CoreRef core) {
  // The guard lives in the coroutine's frame, so the lock is held across every await below until
  // the function returns.
  auto guard = co_await core->recorder->operation_lock().lock();
  // The listing itself closes the rows whose capture is missing or empty.
  auto listed = list_interrupted_sessions(*core);
  if (!listed) {
    log::warn(kTarget, "unfinished recordings could not be examined: {}", listed.error().display());
    co_return;
  }
  std::size_t settled = 0;
  for (const auto& session : *listed) {
    auto loaded = load_session(*core, session.session_id);
    // A session that can't be loaded is passed over with its row untouched.
    if (!loaded) continue;
    auto playable = co_await probe_playable(core, loaded->capture_path);
    if (playable) continue;
    // Moving the row out leaves capture_path intact, as they are separate members, so the order in
    // which the arguments are evaluated doesn't matter.
    auto closed =
        co_await settle_unplayable(core, std::move(loaded->row), loaded->capture_path, std::move(playable.error()));
    if (closed) {
      ++settled;
    } else {
      log::warn(kTarget, "an unplayable capture could not be moved to the Trash: {}", closed.error().display());
    }
  }
  // Only captures that really reached the Trash are counted, so a run of refusals tells the user
  // nothing.
  if (settled == 0 || !core->host || !settings::settings_snapshot(*core).notifications.enabled) co_return;
  core->host->notify("Unfinished recording couldn't be recovered",
                     settled == 1 ? "It held no playable video. Its data was moved to the Trash."
                                  : fmt::format("{} unfinished recordings held no playable video. Their data was "
                                                "moved to the Trash.",
                                                settled));
}

}  // namespace kovane::recorder::recovery
