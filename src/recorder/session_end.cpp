#include "recorder/session_end.h"

#include <system_error>

#include "core/events.h"
#include "core/panel_sync.h"
#include "database/connection.h"
#include "logging/log.h"
#include "platform/host.h"
#include "platform/native/media.h"
#include "recorder/journal.h"
#include "recorder/recorder.h"
#include "settings/settings_store.h"

namespace kovane::recorder {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::recorder";

bool fail_accepted(RecorderState state) {
  switch (state) {
    case RecorderState::Preparing:
    case RecorderState::Recording:
    case RecorderState::Paused:
    case RecorderState::Stopping:
    case RecorderState::Finalizing:
    case RecorderState::Processing:
    case RecorderState::Recovering: return true;
    default: return false;
  }
}

bool has_content(const std::optional<std::filesystem::path>& path) {
  if (!path) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(*path, ec);
  return !ec && size > 0;
}

// Undoes what the session changed on the desktop; each change is undone once, by whoever comes first.
void restore_desktop(const Core& core) {
  if (core.recorder->window_minimised.exchange(false) && core.host) core.host->show_main_window(false);
}

}  // namespace

runtime::Task<AppResult<CaptureStopResult>> probe_capture(CoreRef core) {
  const auto [capture_path, config] = core->recorder->with_session(
      [](const Session& session) { return std::make_pair(session.capture_path, session.config); });
  if (!capture_path) co_return std::unexpected(AppError::internal("The recording file location was lost."));

  auto probe = co_await native::probe_media(core->native, capture_path->string());
  if (!probe) co_return std::unexpected(std::move(probe.error()));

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

runtime::Task<AppResult<RecorderSnapshot>> finish_session(CoreRef core, std::string session_id,
                                                          CaptureStopResult /*result*/,
                                                          std::optional<std::string> /*reason*/) {
  log::warn(kTarget, "finishing a recording into the library is not available in this build");
  AppError error = fail_session(
      *core, session_id, AppError::not_supported("Recording is not available in this build of kovane capture yet."));
  co_await sync_capture_panel(core);
  co_return std::unexpected(std::move(error));
}

AppError fail_session(const Core& core, const std::string& session_id, AppError error) {
  const auto capture_path = core.recorder->with_session([&](Session& session) {
    if (fail_accepted(session.state)) session.state = RecorderState::Failed;
    session.error = error;
    return session.capture_path;
  });

  const bool kept = has_content(capture_path);
  if (core.db) {
    // The journal is a safety net; failing to write it must not hide the session's own failure.
    (void)journal_update_state(*core.db, session_id, kept ? "interrupted" : "failed", error.message);
  }

  emit_recorder_state(core);
  restore_desktop(core);

  if (kept && core.host && settings::settings_snapshot(core).notifications.enabled) {
    core.host->notify("Recording couldn't be finished",
                      "The captured video was kept. Open kovane capture to recover it.");
  }
  log::error(kTarget, "recording session failed: {}", display_name(error.code));
  return error;
}

}  // namespace kovane::recorder
