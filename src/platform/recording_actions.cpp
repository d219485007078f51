/*
 * Carries out the user's recording commands and reports each outcome as an AppStatus. A
 * RecorderState argument is what the caller last saw, and it picks the branch: start, stop, pause
 * or do nothing. The quick starts here go through quick_record, which builds its configuration
 * from the saved settings and the system's capabilities. Outside a recording, the microphone and
 * system audio switches change those saved settings instead. The system audio and drawing switches
 * for a live recording hold the recorder's operation lock, read the session again, ask the native
 * layer, and only then update the session and tell the panel.
 */
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/events.h"
#include "core/panel_sync.h"
#include "core/settings_persistence.h"
#include "export/stop_at_quit.h"
#include "logging/log.h"
#include "platform/action_steps.h"
#include "platform/host.h"
#include "platform/native/invoker.h"
#include "platform/native/sources.h"
#include "platform/native/system.h"
#include "recorder/live.h"
#include "recorder/recorder.h"
#include "recorder/start.h"
#include "recorder/stop.h"
#include "screenshots/displays.h"
#include "settings/settings_store.h"

namespace kovane::actions::detail {
namespace {

using recorder::CaptureSource;
using recorder::RecorderState;

// A new recording may start when nothing has run yet or the last one ended, well or badly. This is
// tested apart from recorder::is_active, so a state that is neither makes toggle_recording do
// nothing.
bool is_free(RecorderState state) {
  return state == RecorderState::Idle || state == RecorderState::Completed || state == RecorderState::Failed;
}

// An unset source gives false, so the callers refuse only when the source is known to be a camera
// or a capture device.
bool captures_no_screen(const std::optional<CaptureSource>& source) {
  return source && (source->type == CaptureSource::Type::Camera || source->type == CaptureSource::Type::Device);
}

// The display a quick recording takes: the one under the pointer, else the main display.
runtime::Task<AppResult<std::uint32_t>> display_for_quick_record(CoreRef core) {
  auto under = co_await native::display_at_pointer(core->native);
  if (!under) co_return std::unexpected(std::move(under.error()));
  // Id 0 means that no display was found under the pointer: 5 is returned as it is, while 0 falls
  // through to the main display.
  if (under->display_id != 0) co_return under->display_id;
  co_return co_await screenshots::main_display(core);
}

}  // namespace

// Turns the saved settings into the configuration of one recording. Most values are copied; sound
// depends on what the system supports, and the two cursor options depend on each other.
recorder::RecordingConfig quick_record_config(CaptureSource source, const settings::Settings& settings,
                                              const native::SystemInfo& system) {
  const auto& r = settings.recording;
  recorder::RecordingConfig config;
  config.source = std::move(source);
  config.resolution = r.resolution;
  config.fps = r.fps;
  config.quality = r.quality;
  config.codec = r.codec;
  config.container = r.container;
  config.bitrate_kbps = r.bitrate_kbps;
  config.keyframe_interval_seconds = r.keyframe_interval_seconds;
  // A saved wish counts only if the system can meet it. The capabilities are false until they have
  // been read, so before that both system audio and microphone come out off, whatever the settings
  // say.
  config.system_audio = r.system_audio && system.supports_system_audio;
  config.microphone = r.microphone && system.supports_microphone_capture;
  config.microphone_id = r.microphone_id;
  config.microphone_noise_reduction = r.microphone_noise_reduction;
  // Smoothing needs the cursor track, and it replaces the captured cursor. With show, smooth and
  // track all on, the result is smooth on and show off; with track off, smooth turns off and show
  // stays on. This line must come before the next, which reads its result.
  config.smooth_cursor = r.smooth_cursor && r.cursor_track;
  config.show_cursor = r.show_cursor && !config.smooth_cursor;
  config.cursor_track = r.cursor_track;
  // With the camera off, the optional stays unset, so the saved camera details are not passed on.
  if (settings.camera.enabled) {
    const auto& c = settings.camera;
    config.camera = recorder::CameraOverlayConfig{.camera_id = c.camera_id,
                                                  .mirror = c.mirror,
                                                  .position = c.position,
                                                  .shape = c.shape,
                                                  .size = c.size,
                                                  .separate_track = c.separate_track};
  }
  const auto& e = settings.effects;
  // Only the four switches decide whether there is an effects block. A saved magnifier zoom or the
  // all-keys choice does not create one by itself.
  if (e.cursor_highlight || e.click_effects || e.magnifier || e.keystrokes) {
    config.effects = recorder::EffectsConfig{.cursor_highlight = e.cursor_highlight,
                                             .click_effects = e.click_effects,
                                             .magnifier = e.magnifier,
                                             .magnifier_zoom = e.magnifier_zoom,
                                             .keystrokes = e.keystrokes,
                                             .keystrokes_all_keys = e.keystrokes_all_keys};
  }
  return config;
}

// Starts a recording of the given source, or of a display if there is none. A failed display
// lookup ends it before recorder::start is called.
runtime::Task<AppResult<recorder::RecorderSnapshot>> quick_record(CoreRef core, std::optional<CaptureSource> source) {
  if (!source) {
    auto display = co_await display_for_quick_record(core);
    if (!display) co_return std::unexpected(std::move(display.error()));
    source = CaptureSource::display(*display);
  }
  // Settings and capabilities are read after the display lookup has been awaited, so a setting
  // changed during that wait still counts. The source is set on both paths by now.
  auto config = quick_record_config(std::move(*source), settings::settings_snapshot(*core), core->system->get());
  co_return co_await recorder::start(core, std::move(config));
}

namespace {

// A started recording needs nothing more from the action.
AppStatus started(const AppResult<recorder::RecorderSnapshot>& snapshot) {
  if (!snapshot) return std::unexpected(snapshot.error());
  return {};
}

// Picks which of the two saved switches toggle_for_next_recording flips, so both share the saving,
// the panel update and the notification.
enum class NextRecordingChoice { Microphone, SystemAudio };

// Switches a capture choice in the saved settings for the next recording.
runtime::Task<AppStatus> toggle_for_next_recording(CoreRef core, NextRecordingChoice choice) {
  const bool microphone = choice == NextRecordingChoice::Microphone;
  // The flip happens inside the update, on the settings handed to the callback, and not on a
  // snapshot taken earlier that another change could have outdated.
  auto saved = update_settings_and_notify(core, [&](settings::Settings& settings) {
    bool& field = microphone ? settings.recording.microphone : settings.recording.system_audio;
    field = !field;
  });
  if (!saved) co_return std::unexpected(std::move(saved.error()));
  // Read from the settings that were saved, so the permission request and the message match what
  // was stored.
  const bool on = microphone ? saved->recording.microphone : saved->recording.system_audio;
  // The answer does not matter here: a refusal shows when the recording starts.
  if (microphone && on) (void)co_await native::request_permission(core->native, native::PermissionKind::Microphone);
  co_await send_capture_panel_state(core);
  notify_if_enabled(*core, microphone ? "Microphone" : "System audio",
                    on ? "On for your next recording." : "Off for your next recording.");
  co_return AppStatus{};
}

// Values copied out of the session in one with_session call, so they belong together and can be
// used across the awaits that follow.
struct LiveAudio {
  RecorderState state;
  std::optional<CaptureSource> source;
  bool enabled;
  bool muted;
};

// The same kind of copy for the drawing switch.
struct LiveDrawing {
  RecorderState state;
  std::optional<CaptureSource> source;
  bool drawing;
};

}  // namespace

// One command for both directions: an active recording, paused ones included, is stopped, and a
// free recorder starts on the default display.
runtime::Task<AppStatus> toggle_recording(CoreRef core, RecorderState state) {
  if (recorder::is_active(state)) co_return co_await stop_recording_action(std::move(core));
  if (is_free(state)) co_return started(co_await quick_record(std::move(core), std::nullopt));
  co_return AppStatus{};
}

// Unlike toggle_recording, this does not stop a running recording; the command is then dropped
// without an error.
runtime::Task<AppStatus> quick_record_if_free(CoreRef core, RecorderState state) {
  if (!is_free(state)) co_return AppStatus{};
  co_return started(co_await quick_record(std::move(core), std::nullopt));
}

// The state is checked before the selection opens, so the user is not asked for an area that could
// not be recorded.
runtime::Task<AppStatus> record_area(CoreRef core, RecorderState state) {
  if (!is_free(state)) co_return AppStatus{};
  // Built before the call: g++ 12 destroys a temporary with a string inside a co_await twice.
  nlohmann::json params{{"aspect_ratio", "free"}};
  auto selection = co_await native::select_area(core->native, std::move(params));
  // The user dismissed the selection: nothing to record, nothing to say.
  if (!selection && selection.error().code == AppErrorCode::Cancelled) co_return AppStatus{};
  if (!selection) co_return std::unexpected(std::move(selection.error()));
  CaptureSource area = CaptureSource::area(selection->display_id, selection->rect);
  co_return started(co_await quick_record(std::move(core), std::move(area)));
}

// Recording asks for a pause and any other active state for a resume. Without an active recording
// this succeeds and does nothing.
runtime::Task<AppStatus> pause_resume(CoreRef core, RecorderState state) {
  if (!recorder::is_active(state)) co_return AppStatus{};
  co_return co_await set_paused(std::move(core), state == RecorderState::Recording);
}

runtime::Task<AppStatus> set_paused(CoreRef core, bool paused) {
  auto changed = co_await recorder::set_paused(
      std::move(core), paused ? recorder::RecorderEvent::Pause : recorder::RecorderEvent::Resume);
  if (!changed) co_return std::unexpected(std::move(changed.error()));
  co_return AppStatus{};
}

runtime::Task<AppStatus> stop_recording_action(CoreRef core) {
  // The core is copied here, not moved, because acknowledge and the host still need it after the
  // stop.
  auto stopped = co_await recorder::stop(core);
  if (!stopped) co_return std::unexpected(std::move(stopped.error()));
  // A finish that failed rests in failed and shows nothing here.
  if (!stopped->completed_recording_id) co_return AppStatus{};
  (void)recorder::acknowledge(*core);
  std::string route = fmt::format("/recordings/{}?completed=1", *stopped->completed_recording_id);
  core->host->navigate(std::move(route));
  co_return AppStatus{};
}

// The steps are awaited in order, and the host is told to quit last, since nothing after that can
// be counted on to finish.
runtime::Task<AppStatus> quit(CoreRef core, RecorderState state) {
  // The recording is finished into the library first, and running exports are stopped; whatever
  // the stop says, the user asked to quit.
  if (recorder::is_active(state)) (void)co_await recorder::stop(core);
  co_await exports::stop_exports_at_quit(core);
  core->host->quit();
  co_return AppStatus{};
}

// During a recording the recorder does the switching; otherwise the saved choice for the next one
// is flipped.
runtime::Task<AppStatus> toggle_microphone(CoreRef core, RecorderState state) {
  if (recorder::is_active(state)) {
    auto toggled = co_await recorder::toggle_microphone(std::move(core));
    if (!toggled) co_return std::unexpected(std::move(toggled.error()));
    co_return AppStatus{};
  }
  co_return co_await toggle_for_next_recording(std::move(core), NextRecordingChoice::Microphone);
}

runtime::Task<AppStatus> toggle_system_audio(CoreRef core, RecorderState state) {
  if (!recorder::is_active(state)) {
    co_return co_await toggle_for_next_recording(std::move(core), NextRecordingChoice::SystemAudio);
  }

  auto& recorder = *core->recorder;
  // The guard lives to the end of the coroutine, so no other holder of this lock can change the
  // recording between reading the session, the native call and writing the result back.
  auto guard = co_await recorder.operation_lock().lock();
  const auto live = recorder.with_session([](recorder::Session& session) {
    return LiveAudio{session.state, session.source, session.system_audio_enabled, session.system_audio_muted};
  });
  // The state passed in may be out of date after waiting for the lock, so the session's own state
  // decides.
  if (!recorder::is_active(live.state)) {
    co_return std::unexpected(AppError::make(AppErrorCode::InvalidState, "No recording is active."));
  }
  if (captures_no_screen(live.source)) {
    co_return std::unexpected(AppError::invalid_request(
        "Camera Only and Capture Device recordings capture your microphone, not this computer's sound."));
  }
  // Sound that is already part of the recording is only muted or unmuted; otherwise it has to be
  // added, which the system must support.
  if (live.enabled) {
    // A muted stream is turned on, an audible one off.
    nlohmann::json params = {{"enabled", live.muted}};
    auto switched = co_await native::native_call(core->native, "set_system_audio", std::move(params));
    if (!switched) co_return std::unexpected(std::move(switched.error()));
    // Written only after the native call succeeded, so a refusal leaves the session as it was.
    // With muted true, the call sends enabled true and the session ends with muted false.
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

runtime::Task<AppStatus> toggle_camera(CoreRef core) {
  auto toggled = co_await recorder::toggle_camera_overlay(core);
  if (!toggled) co_return std::unexpected(std::move(toggled.error()));
  // During a recording the overlay itself was switched, so the permission request and the message
  // about the next recording are skipped.
  if (recorder::is_active(toggled->state)) co_return AppStatus{};
  // The choice for the next recording.
  const bool on = settings::settings_snapshot(*core).camera.enabled;
  // The answer does not matter here: a refusal shows when the recording starts.
  if (on) (void)co_await native::request_permission(core->native, native::PermissionKind::Camera);
  notify_if_enabled(*core, "Webcam overlay",
                    settings::settings_snapshot(*core).camera.enabled
                        ? "On \u2014 your next recording will include the webcam."
                        : "Off \u2014 your next recording won't include the webcam.");
  co_return AppStatus{};
}

runtime::Task<AppStatus> toggle_drawing(CoreRef core) {
  auto& recorder = *core->recorder;
  // Held until the coroutine ends, so two quick toggles run one after the other and the second
  // sees the first one's result.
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
  // The native layer gets the wanted state, not a flip: with drawing off it is sent active true,
  // and the session takes the same value once the call succeeds.
  nlohmann::json params = {{"active", !drawing}};
  auto switched = co_await native::native_call(core->native, "set_drawing", std::move(params));
  if (!switched) co_return std::unexpected(std::move(switched.error()));
  recorder.with_session([&](recorder::Session& session) { session.drawing = !drawing; });
  co_await send_capture_panel_state(core);
  emit_recorder_state(*core);
  co_return AppStatus{};
}

}  // namespace kovane::actions::detail
