/*
 * Changes a recording while it runs: pause, microphone and camera overlay. The operations take the
 * operation lock, copy the needed session fields with read_live and ask the native side first.
 * Only when that call succeeds is the session changed, so a refused change leaves the recorder's
 * picture of itself as it was. `announce` then spreads the new state, and the caller gets a fresh
 * snapshot. Without a recording, the camera toggle edits the saved settings instead.
 */
#include "recorder/live.h"

#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/panel_sync.h"
#include "core/settings_persistence.h"
#include "logging/log.h"
#include "permissions/permissions.h"
#include "platform/native/invoker.h"
#include "platform/native/requests.h"
#include "recorder/journal.h"
#include "recorder/recorder.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"

namespace kovane::recorder {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::recorder";

// A copy of the session fields the toggles decide on. It lets them await native calls without
// holding the session's short lock.
struct Live {
  RecorderState state;
  std::optional<std::string> session_id;
  std::optional<CaptureSource> source;
  bool microphone_enabled;
  bool microphone_muted;
  bool camera_enabled;
  bool camera_visible;
};

Live read_live(const Core& core) {
  return core.recorder->with_session([](const Session& s) {
    return Live{s.state,          s.session_id,    s.source, s.microphone_enabled, s.microphone_muted,
                s.camera_enabled, s.camera_visible};
  });
}

// The toolbar, the dock and the page (and the tray through it) see the change.
runtime::Task<void> announce(CoreRef core, bool toolbar) {
  // Callers pass true after a pause, a mute or a change of the overlay's visibility, and false
  // after switching a source on through the native side.
  if (toolbar) co_await update_toolbar(core);
  co_await send_capture_panel_state(core);
  emit_recorder_state(*core);
}

}  // namespace

runtime::Task<AppResult<RecorderSnapshot>> set_paused(CoreRef core, RecorderEvent event) {
  auto operation = co_await core->recorder->operation_lock().lock();
  const Live live = read_live(*core);
  // Tests the transition without storing it, so a pause in the wrong state is refused before the
  // native side is touched.
  if (auto allowed = transition(live.state, event); !allowed) co_return std::unexpected(allowed.error());

  const char* method = event == RecorderEvent::Pause ? "pause_capture" : "resume_capture";
  if (auto done = co_await native::native_call(core->native, method, nlohmann::json::object()); !done) {
    co_return std::unexpected(std::move(done.error()));
  }
  // The state is checked again here because the short lock was free during the native call, and
  // the session may have moved on since `live` was copied.
  auto stored = apply_transition(*core, event);
  if (!stored) co_return std::unexpected(stored.error());
  // The capture has already changed by now, so a failed journal write does not fail the operation.
  if (live.session_id) (void)journal_update_state(*core->db, *live.session_id, wire_name(*stored), std::nullopt);

  // The teleprompter only follows the recording: when it can't, that is logged and the pause or
  // resume still counts.
  if (core->recorder->teleprompter_shown) {
    nlohmann::json params{{"paused", event == RecorderEvent::Pause}};
    auto followed = co_await native::native_call(core->native, "set_teleprompter_paused", std::move(params));
    if (!followed) log::warn(kTarget, "the teleprompter couldn't follow the pause: {}", followed.error().display());
  }
  co_await announce(core, true);
  co_return recorder_snapshot(*core);
}

runtime::Task<AppResult<RecorderSnapshot>> toggle_microphone(CoreRef core) {
  auto operation = co_await core->recorder->operation_lock().lock();
  const Live live = read_live(*core);
  if (!is_active(live.state)) {
    co_return std::unexpected(AppError::make(AppErrorCode::InvalidState, "No recording is active."));
  }
  // A microphone that is already part of the recording is only muted or unmuted here; it stays
  // enabled. The code below is for a recording started without one.
  if (live.microphone_enabled) {
    const bool muted = !live.microphone_muted;
    nlohmann::json params{{"muted", muted}};
    if (auto done = co_await native::native_call(core->native, "set_microphone_muted", std::move(params)); !done) {
      co_return std::unexpected(std::move(done.error()));
    }
    core->recorder->with_session([&](Session& s) { s.microphone_muted = muted; });
    co_await announce(core, true);
    co_return recorder_snapshot(*core);
  }

  // Access is settled before the microphone is switched on, so a refusal leaves the session
  // unchanged.
  if (auto allowed = co_await ensure_permission(core, native::PermissionKind::Microphone,
                                                AppErrorCode::MicrophonePermissionDenied);
      !allowed) {
    co_return std::unexpected(std::move(allowed.error()));
  }
  const settings::Settings settings = settings::settings_snapshot(*core);
  // The microphone id is sent as JSON null when the settings name none.
  nlohmann::json params{
      {"microphone_id",
       settings.recording.microphone_id ? nlohmann::json(*settings.recording.microphone_id) : nlohmann::json(nullptr)},
      {"voice_processing", settings.recording.microphone_noise_reduction}};
  if (auto done = co_await native::native_call(core->native, "enable_microphone", std::move(params)); !done) {
    co_return std::unexpected(std::move(done.error()));
  }
  core->recorder->with_session([](Session& s) {
    s.microphone_enabled = true;
    s.microphone_muted = false;
  });
  // The false means that system audio is left as the settings have it, not that it is switched
  // off.
  remember_audio_choice(core, true, false);
  co_await announce(core, false);
  co_return recorder_snapshot(*core);
}

// The recorder's state decides between four results: show or hide an overlay that is already on,
// switch one on, refuse, or flip the saved default when the recorder is at rest.
runtime::Task<AppResult<RecorderSnapshot>> toggle_camera_overlay(CoreRef core) {
  auto operation = co_await core->recorder->operation_lock().lock();
  const Live live = read_live(*core);
  if (is_active(live.state) && live.camera_enabled) {
    const bool visible = !live.camera_visible;
    nlohmann::json params{{"visible", visible}};
    if (auto done = co_await native::native_call(core->native, "set_camera_overlay_visible", std::move(params));
        !done) {
      co_return std::unexpected(std::move(done.error()));
    }
    core->recorder->with_session([&](Session& s) { s.camera_visible = visible; });
    co_await announce(core, true);
    co_return recorder_snapshot(*core);
  }
  if (is_active(live.state)) {
    // A session without a source is treated as a display, so the overlay is allowed for it.
    const auto kind = live.source ? live.source->type : CaptureSource::Type::Display;
    if (kind == CaptureSource::Type::Device) {
      co_return std::unexpected(
          AppError::invalid_request("The webcam overlay isn't used when recording a video capture device."));
    }
    if (kind == CaptureSource::Type::Camera) {
      co_return std::unexpected(AppError::invalid_request("Camera Only recordings already show your camera."));
    }
    if (auto allowed =
            co_await ensure_permission(core, native::PermissionKind::Camera, AppErrorCode::CameraPermissionDenied);
        !allowed) {
      co_return std::unexpected(std::move(allowed.error()));
    }
    nlohmann::json params{{"camera", settings::camera_overlay_to_value(settings::settings_snapshot(*core).camera)}};
    if (auto done = co_await native::native_call(core->native, "enable_camera_overlay", std::move(params)); !done) {
      co_return std::unexpected(std::move(done.error()));
    }
    // An overlay just switched on is also visible, so the next toggle takes the branch above and
    // hides it.
    core->recorder->with_session([](Session& s) { s.camera_enabled = s.camera_visible = true; });
    co_await announce(core, false);
    co_return recorder_snapshot(*core);
  }
  // Neither active nor at rest: changing the default here could be mistaken for a change to the
  // recording still being saved.
  if (!is_at_rest(live.state)) {
    co_return std::unexpected(
        AppError::make(AppErrorCode::InvalidState, "Wait for the current recording to finish saving."));
  }
  // The change is made on a copy of the settings, and the panel is told only after the save has
  // succeeded.
  settings::Settings flipped = settings::settings_snapshot(*core);
  flipped.camera.enabled = !flipped.camera.enabled;
  if (auto saved = save_settings_and_notify(core, std::move(flipped)); !saved) {
    co_return std::unexpected(std::move(saved.error()));
  }
  co_await send_capture_panel_state(core);
  co_return recorder_snapshot(*core);
}

// Reads the present status first and shows the request only when it is NotDetermined. A status
// already decided against the program goes straight to the error without asking again.
runtime::Task<AppStatus> ensure_permission(CoreRef core, native::PermissionKind kind, AppErrorCode code) {
  auto statuses = co_await permissions::query_permissions(core->native);
  if (!statuses) co_return std::unexpected(std::move(statuses.error()));
  // Any kind other than the three named here is looked up as input monitoring, so a new kind needs
  // its own branch.
  native::PermissionStatus status = kind == native::PermissionKind::Camera            ? statuses->camera
                                    : kind == native::PermissionKind::Microphone      ? statuses->microphone
                                    : kind == native::PermissionKind::ScreenRecording ? statuses->screen_recording
                                                                                      : statuses->input_monitoring;
  if (status == native::PermissionStatus::NotDetermined) {
    auto asked = co_await native::request_permission(core->native, kind);
    if (!asked) co_return std::unexpected(std::move(asked.error()));
    status = *asked;
  }
  if (status == native::PermissionStatus::Granted) co_return AppStatus{};
  // The sentence every refusal of this access uses.
  co_return std::unexpected(AppError::make(code, native::default_message(code)));
}

// Compares the settings before and after, so nothing is saved or announced when the sources were
// already on by default.
void remember_audio_choice(const CoreRef& core, bool microphone_on, bool system_audio_on) {
  settings::Settings settings = settings::settings_snapshot(*core);
  const settings::Settings before = settings;
  if (microphone_on) settings.recording.microphone = true;
  if (system_audio_on) settings.recording.system_audio = true;
  if (settings == before) return;
  if (auto saved = save_settings_and_notify(core, std::move(settings)); !saved) {
    log::warn(kTarget, "couldn't remember the audio choice: {}", display_name(saved.error().code));
  }
}

// Reads the session afresh rather than taking the caller's copy, so it must run after the change
// has been stored.
runtime::Task<void> update_toolbar(CoreRef core) {
  const Live live = read_live(*core);
  if (!is_active(live.state)) co_return;
  nlohmann::json params{{"state", live.state == RecorderState::Paused ? "paused" : "recording"},
                        {"microphone_enabled", live.microphone_enabled},
                        {"camera_enabled", live.camera_enabled},
                        {"camera_visible", live.camera_visible}};
  (void)co_await native::native_call(core->native, "update_toolbar", std::move(params));
}

}  // namespace kovane::recorder
