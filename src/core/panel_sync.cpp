/*
 * Computes what the capture dock and camera bubble should show and sends it to the native layer.
 * The functions that build JSON work only on the snapshot and settings they are given; the
 * coroutines take fresh snapshots, build the parameters and make the native call. Each path
 * through a dock coroutine ends in sync_camera_bubble, so the bubble follows even when the dock is
 * hidden or a call fails.
 */
#include "core/panel_sync.h"

#include <nlohmann/json.hpp>

#include "core/payload_json.h"
#include "logging/log.h"
#include "platform/native/invoker.h"
#include "recorder/recorder.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"

namespace kovane {
namespace {

using recorder::CaptureSource;

// Yields an empty object when shortcuts are switched off, so the dock is sent no key texts.
nlohmann::json dock_shortcuts(const settings::ShortcutSettings& shortcuts) {
  if (!shortcuts.enabled) return nlohmann::json::object();
  return nlohmann::json{
      {"start_stop", shortcuts.start_stop},
      {"pause_resume", shortcuts.pause_resume},
      {"screenshot", shortcuts.screenshot},
      {"record_area", shortcuts.record_area},
      {"toggle_camera", shortcuts.toggle_camera},
      {"screenshot_area", shortcuts.screenshot_area},
      {"toggle_microphone", shortcuts.toggle_microphone},
      {"toggle_system_audio", shortcuts.toggle_system_audio},
      {"toggle_dock", shortcuts.toggle_dock},
      {"toggle_drawing", shortcuts.toggle_drawing},
  };
}

// False as well when the snapshot has no source.
bool source_is(const recorder::RecorderSnapshot& snapshot, CaptureSource::Type type) {
  return snapshot.source && snapshot.source->type == type;
}

}  // namespace

bool capture_panel_wanted(const recorder::RecorderSnapshot& snapshot, const settings::Settings& settings,
                          bool dismissed) {
  // An active recording overrides both the setting and an earlier dismissal.
  if (recorder::is_active(snapshot.state)) return true;
  return settings.general.show_capture_panel && !dismissed;
}

nlohmann::json capture_panel_state(const recorder::RecorderSnapshot& snapshot, const settings::Settings& settings) {
  const bool active = recorder::is_active(snapshot.state);
  // Tied to an active state, so a source still present in an idle snapshot does not count.
  const bool camera_only =
      active && (source_is(snapshot, CaptureSource::Type::Camera) || source_is(snapshot, CaptureSource::Type::Device));
  // While active, the switches come from the session's snapshot; otherwise they show the settings.
  // Every inactive state goes out as "idle".
  return nlohmann::json{
      {"state", active ? std::string(recorder::wire_name(snapshot.state)) : "idle"},
      {"elapsed_seconds", finite_or_null(snapshot.elapsed_seconds)},
      {"microphone_enabled", active ? snapshot.microphone_enabled : settings.recording.microphone},
      {"system_audio_enabled", active ? snapshot.system_audio_enabled : settings.recording.system_audio},
      {"microphone_muted", snapshot.microphone_muted},
      {"system_audio_muted", snapshot.system_audio_muted},
      {"camera_only", camera_only},
      {"drawing", active && snapshot.drawing},
      {"screenshot_timer_seconds", settings.screenshots.timer_seconds},
      {"camera_enabled", active ? snapshot.camera_enabled : settings.camera.enabled},
      {"camera_visible", active ? snapshot.camera_visible : true},
      {"shortcuts", dock_shortcuts(settings.shortcuts)},
  };
}

nlohmann::json camera_bubble_params(const recorder::RecorderSnapshot& snapshot, const settings::Settings& settings) {
  // A camera source shows the bubble even when the session has camera_visible false; a Device
  // source does not, though it counts as camera_only above. When idle, the camera setting alone
  // decides.
  const bool visible = recorder::is_active(snapshot.state) ? (snapshot.camera_enabled && snapshot.camera_visible) ||
                                                                 source_is(snapshot, CaptureSource::Type::Camera)
                                                           : settings.camera.enabled;
  return nlohmann::json{{"visible", visible}, {"camera", settings::camera_overlay_to_value(settings.camera)}};
}

// Takes CoreRef by value so the coroutine keeps its own across suspensions.
runtime::Task<void> sync_capture_panel(CoreRef core) {
  const recorder::RecorderSnapshot snapshot = recorder_snapshot(*core);
  const bool shown =
      capture_panel_wanted(snapshot, settings::settings_snapshot(*core), core->capture_panel_dismissed.load());

  const char* method = shown ? "show_capture_panel" : "hide_capture_panel";
  auto answer = co_await native::native_call(core->native, method, nlohmann::json::object());
  // A failure is only logged; the contents and the bubble are still sent.
  if (!answer) log::warn("kovane_capture_lib::core", "capture panel `{}` failed: {}", method, answer.error().display());

  // The contents are computed from new snapshots, since the recorder may have moved on during the
  // call above. That path syncs the bubble itself, so only the other branch does it here.
  if (shown) {
    co_await send_capture_panel_state(core);
  } else {
    co_await sync_camera_bubble(core);
  }
}

runtime::Task<void> send_capture_panel_state(CoreRef core) {
  nlohmann::json state = capture_panel_state(recorder_snapshot(*core), settings::settings_snapshot(*core));
  // The dock keeps what it last showed when this fails; the next synchronisation sends it again.
  (void)co_await native::native_call(core->native, "update_capture_panel", std::move(state));
  co_await sync_camera_bubble(core);
}

runtime::Task<void> sync_camera_bubble(CoreRef core) {
  nlohmann::json params = camera_bubble_params(recorder_snapshot(*core), settings::settings_snapshot(*core));
  (void)co_await native::native_call(core->native, "update_camera_bubble", std::move(params));
}

}  // namespace kovane
