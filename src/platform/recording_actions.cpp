#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/panel_sync.h"
#include "core/settings_persistence.h"
#include "logging/log.h"
#include "platform/action_steps.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "platform/native/system.h"
#include "recorder/recorder.h"

namespace kovane::actions::detail {
namespace {

using recorder::CaptureSource;
using recorder::RecorderState;

bool is_free(RecorderState state) {
  return state == RecorderState::Idle || state == RecorderState::Completed || state == RecorderState::Failed;
}

bool captures_no_screen(const std::optional<CaptureSource>& source) {
  return source && (source->type == CaptureSource::Type::Camera || source->type == CaptureSource::Type::Device);
}

// The recorder's start, stop, pause and in-recording toggles come with the recorder itself; until
// then every action that needs one says so instead of pretending to work.
AppError recorder_unavailable() {
  return AppError::not_supported("Recording is not available in this build of kovane capture yet.");
}

runtime::Task<AppStatus> quick_record(CoreRef) {
  co_return std::unexpected(recorder_unavailable());
}

enum class NextRecordingChoice { Microphone, SystemAudio };

// Switches a capture choice in the saved settings for the next recording.
runtime::Task<AppStatus> toggle_for_next_recording(CoreRef core, NextRecordingChoice choice) {
  const bool microphone = choice == NextRecordingChoice::Microphone;
  auto saved = update_settings_and_notify(core, [&](settings::Settings& settings) {
    bool& field = microphone ? settings.recording.microphone : settings.recording.system_audio;
    field = !field;
  });
  if (!saved) co_return std::unexpected(std::move(saved.error()));
  const bool on = microphone ? saved->recording.microphone : saved->recording.system_audio;
  // The answer does not matter here: a refusal shows when the recording starts.
  if (microphone && on) (void)co_await native::request_permission(core->native, native::PermissionKind::Microphone);
  co_await send_capture_panel_state(core);
  notify_if_enabled(*core, microphone ? "Microphone" : "System audio",
                    on ? "On for your next recording." : "Off for your next recording.");
  co_return AppStatus{};
}

struct LiveAudio {
  RecorderState state;
  std::optional<CaptureSource> source;
  bool enabled;
  bool muted;
};

struct LiveDrawing {
  RecorderState state;
  std::optional<CaptureSource> source;
  bool drawing;
};

}  // namespace

runtime::Task<AppStatus> toggle_recording(CoreRef core, RecorderState state) {
  if (recorder::is_active(state)) co_return co_await stop_recording_action(std::move(core));
  if (is_free(state)) co_return co_await quick_record(std::move(core));
  co_return AppStatus{};
}

runtime::Task<AppStatus> quick_record_if_free(CoreRef core, RecorderState state) {
  if (!is_free(state)) co_return AppStatus{};
  co_return co_await quick_record(std::move(core));
}

runtime::Task<AppStatus> record_area(CoreRef core, RecorderState state) {
  if (!is_free(state)) co_return AppStatus{};
  // No area selection first: the user would select an area only to learn that nothing records it.
  co_return co_await quick_record(std::move(core));
}

runtime::Task<AppStatus> pause_resume(CoreRef core, RecorderState state) {
  if (!recorder::is_active(state)) co_return AppStatus{};
  co_return co_await set_paused(std::move(core), state == RecorderState::Recording);
}

runtime::Task<AppStatus> set_paused(CoreRef, bool) {
  co_return std::unexpected(recorder_unavailable());
}

runtime::Task<AppStatus> stop_recording_action(CoreRef) {
  co_return std::unexpected(recorder_unavailable());
}

runtime::Task<AppStatus> quit(CoreRef core, RecorderState state) {
  // Whatever the stop says, the user asked to quit.
  if (recorder::is_active(state)) (void)co_await stop_recording_action(core);
  core->host->quit();
  co_return AppStatus{};
}

runtime::Task<AppStatus> toggle_microphone(CoreRef core, RecorderState state) {
  if (recorder::is_active(state)) co_return std::unexpected(recorder_unavailable());
  co_return co_await toggle_for_next_recording(std::move(core), NextRecordingChoice::Microphone);
}

runtime::Task<AppStatus> toggle_system_audio(CoreRef core, RecorderState state) {
  if (!recorder::is_active(state)) {
    co_return co_await toggle_for_next_recording(std::move(core), NextRecordingChoice::SystemAudio);
  }

  auto& recorder = *core->recorder;
  auto guard = co_await recorder.operation_lock().lock();
  const auto live = recorder.with_session([](recorder::Session& session) {
    return LiveAudio{session.state, session.source, session.system_audio_enabled, session.system_audio_muted};
  });
  if (!recorder::is_active(live.state)) {
    co_return std::unexpected(AppError::make(AppErrorCode::InvalidState, "No recording is active."));
  }
  if (captures_no_screen(live.source)) {
    co_return std::unexpected(AppError::invalid_request(
        "Camera Only and Capture Device recordings capture your microphone, not this computer's sound."));
  }
  if (live.enabled) {
    // A muted stream is turned on, an audible one off.
    nlohmann::json params = {{"enabled", live.muted}};
    auto switched = co_await native::native_call(core->native, "set_system_audio", std::move(params));
    if (!switched) co_return std::unexpected(std::move(switched.error()));
    recorder.with_session([&](recorder::Session& session) { session.system_audio_muted = !live.muted; });
  } else {
    if (!core->system->get().supports_system_audio) {
      co_return std::unexpected(AppError::make(AppErrorCode::SystemAudioUnavailable,
                                               "System audio capture is not available on this computer."));
    }
    nlohmann::json params = {{"enabled", true}};
    auto switched = co_await native::native_call(core->native, "set_system_audio", std::move(params));
    if (!switched) co_return std::unexpected(std::move(switched.error()));
    recorder.with_session([](recorder::Session& session) {
      session.system_audio_enabled = true;
      session.system_audio_muted = false;
    });
    // Later recordings start with system audio as this one now has it.
    auto remembered = update_settings_and_notify(core, [](settings::Settings& s) { s.recording.system_audio = true; });
    if (!remembered) {
      log::warn("kovane_capture_lib::recorder", "couldn't remember the audio choice: {}",
                display_name(remembered.error().code));
    }
  }
  co_await send_capture_panel_state(core);
  emit_recorder_state(*core);
  co_return AppStatus{};
}

runtime::Task<AppStatus> toggle_camera(CoreRef) {
  co_return std::unexpected(recorder_unavailable());
}

runtime::Task<AppStatus> toggle_drawing(CoreRef core) {
  auto& recorder = *core->recorder;
  auto guard = co_await recorder.operation_lock().lock();
  const auto live = recorder.with_session([](recorder::Session& session) {
    return LiveDrawing{session.state, session.source, session.drawing};
  });
  const bool drawing = live.drawing;
  if (!recorder::is_active(live.state)) {
    co_return std::unexpected(AppError::make(AppErrorCode::InvalidState, "Start a recording to draw on screen."));
  }
  if (captures_no_screen(live.source)) {
    co_return std::unexpected(
        AppError::invalid_request("Drawing isn't available in Camera Only or Capture Device recordings."));
  }
  nlohmann::json params = {{"active", !drawing}};
  auto switched = co_await native::native_call(core->native, "set_drawing", std::move(params));
  if (!switched) co_return std::unexpected(std::move(switched.error()));
  recorder.with_session([&](recorder::Session& session) { session.drawing = !drawing; });
  co_await send_capture_panel_state(core);
  emit_recorder_state(*core);
  co_return AppStatus{};
}

}  // namespace kovane::actions::detail
