/*
 * Ends a session that cannot be finished normally. A failure is first recorded in the shared
 * session, then the files on disk decide what the journal and the user are told, and last the new
 * state is emitted and the desktop restored. Flags on the recorder remember what was changed on
 * the desktop; whoever undoes a change swaps its flag to false, so overlapping requests act once.
 * Desktop calls to the native layer that fail are only logged, so they cannot replace the
 * session's own error.
 */
#include "recorder/session_end.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/panel_sync.h"
#include "database/connection.h"
#include "logging/log.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "platform/native/media.h"
#include "recorder/capture_tail.h"
#include "recorder/disk_guard.h"
#include "recorder/journal.h"
#include "recorder/recorder.h"
#include "settings/settings_store.h"

namespace kovane::recorder {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::recorder";

// Closes the teleprompter panel; a failure is logged.
runtime::Task<void> close_teleprompter(CoreRef core) {
  auto closed = co_await native::native_call(core->native, "hide_teleprompter", nlohmann::json::object());
  if (!closed) log::warn(kTarget, "the teleprompter couldn't be closed: {}", display_name(closed.error().code));
}

// No path, an unreadable or missing file and an empty file all count as no content. The error code
// must be checked as well as the size, because a failed file_size returns the largest value, which
// is above zero.
bool has_content(const std::optional<std::filesystem::path>& path) {
  if (!path) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(*path, ec);
  return !ec && size > 0;
}

}  // namespace

runtime::Task<AppResult<CaptureStopResult>> probe_capture(CoreRef core) {
  // Copies are taken out of the session, so nothing refers into it while the coroutine is
  // suspended below.
  const auto [capture_path, config] = core->recorder->with_session(
      [](const Session& session) { return std::make_pair(session.capture_path, session.config); });
  if (!capture_path) co_return std::unexpected(AppError::internal("The recording file location was lost."));

  // No finish completed the file: a write that failed may have left a broken last fragment.
  auto probe = co_await probe_unfinished_capture(core, *capture_path);
  if (!probe) co_return std::unexpected(std::move(probe.error()));

  // The probe reports only whether there is audio, not its origin, so the configuration decides:
  // with audio found, microphone on and system audio off, only has_microphone is true.
  const bool microphone = config && config->microphone;
  const bool system_audio = config && config->system_audio;
  co_return CaptureStopResult{
      .output_path = capture_path->string(),
      .duration_seconds = probe->duration_seconds,
      .width = probe->width,
      .height = probe->height,
      .fps = probe->fps,
      .codec = probe->codec,
      .file_size = probe->file_size,
      .has_system_audio = probe->has_audio && system_audio,
      .has_microphone = probe->has_audio && microphone,
  };
}

AppError fail_session(const CoreRef& core, const std::string& session_id, AppError error,
                      std::optional<double> kept_seconds) {
  // When the current state has no Fail transition the state stays as it is, but the error is still
  // recorded and the disk guard still stopped.
  const auto [capture_path, destination] = core->recorder->with_session([&](Session& session) {
    if (auto next = transition(session.state, RecorderEvent::Fail)) session.state = *next;
    session.error = error;
    if (session.disk_guard) session.disk_guard->abort();
    session.disk_guard.reset();
    return std::make_pair(session.capture_path, session.destination);
  });

  // The file may lie at the journalled destination when it could not be moved back.
  const bool kept = has_content(capture_path) || has_content(destination);
  if (core->db) {
    // The journal is a safety net; failing to write it must not hide the session's own failure.
    (void)journal_update_state(*core->db, session_id, kept ? "interrupted" : "failed", error.message);
  }

  emit_recorder_state(*core);
  restore_desktop(core);

  constexpr std::string_view kKept = "The captured video was kept. Open kovane capture to recover it.";
  if (ended_by_full_disk(*core)) {
    // Nothing else has told the user yet: the disk guard waits for the end to say it.
    if (kept) {
      announce_full_disk(*core, kept_seconds, "Recording couldn't be finished", kKept);
    } else {
      // With nothing kept there is no length worth telling, so kept_seconds is dropped.
      announce_full_disk(*core, std::nullopt, "Disk space is critically low", "");
    }
  } else if (kept && core->host && settings::settings_snapshot(*core).notifications.enabled) {
    core->host->notify("Recording couldn't be finished", std::string(kKept));
  }
  log::error(kTarget, "recording session failed: {}", display_name(error.code));
  return error;
}

void restore_desktop(const CoreRef& core) {
  // The exchange comes first in the condition, so the flag is cleared even when there is no host.
  if (core->recorder->window_minimised.exchange(false) && core->host) core->host->show_main_window(false);
  // This function is no coroutine and cannot wait, so the two native calls run as spawned tasks
  // and may finish after it returns.
  if (core->recorder->desktop_icons_hidden.exchange(false)) runtime::spawn(show_desktop_icons_task(core));
  if (core->recorder->teleprompter_shown.exchange(false)) runtime::spawn(close_teleprompter(core));
}

runtime::Task<void> show_desktop_icons(CoreRef core) {
  nlohmann::json params{{"hidden", false}};
  auto shown = co_await native::native_call(core->native, "set_desktop_icons_hidden", std::move(params));
  if (!shown) log::warn(kTarget, "desktop icons could not be shown again: {}", display_name(shown.error().code));
}

runtime::Task<void> show_desktop_icons_task(CoreRef core) {
  co_await show_desktop_icons(std::move(core));
}

runtime::Task<void> hide_teleprompter(CoreRef core) {
  // Unlike restore_desktop, this waits until the close call has ended.
  if (core->recorder->teleprompter_shown.exchange(false)) co_await close_teleprompter(core);
}

}  // namespace kovane::recorder
