/*
 * Checks the JSON sent to the capture panel and the camera bubble, and the native calls a sync
 * makes. The first tests call capture_panel_state and camera_bubble_params directly with a
 * hand-built snapshot and settings, so no recorder or native layer takes part. The last tests run
 * sync_capture_panel on a TestCore, whose native invoker records the calls and replies with null
 * unless a reply was scripted. Snapshot and settings are made to disagree, so a result shows which
 * of the two it was taken from.
 */
#include "core/panel_sync.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/core/test_core.h"
#include "host/database/log_capture.h"
#include "settings/settings.h"

namespace kovane {
namespace {

using nlohmann::json;
using recorder::CaptureSource;
using recorder::RecorderSnapshot;
using recorder::RecorderState;

settings::Settings test_settings() {
  settings::Settings s = settings::default_settings();
  s.recording.microphone = true;
  s.recording.system_audio = false;
  s.camera.enabled = true;
  s.screenshots.timer_seconds = 5;
  s.shortcuts.start_stop = "Ctrl+Alt+R";
  s.shortcuts.toggle_dock = "";
  return s;
}

// Microphone, system audio and camera are the opposite of test_settings here, so a field read from
// the wrong side fails its check. The source is left unset, and tests that need one assign it.
RecorderSnapshot live(RecorderState state) {
  return RecorderSnapshot{.state = state,
                          .session_id = "S",
                          .elapsed_seconds = 42,
                          .microphone_enabled = false,
                          .system_audio_enabled = true,
                          .microphone_muted = true,
                          .drawing = true,
                          .camera_enabled = false,
                          .camera_visible = false};
}

TEST(CapturePanelState, FollowsTheRecorderWhileActiveAndTheSettingsOtherwise) {
  struct Case {
    const char* name;
    RecorderSnapshot snapshot;
    json expected_part;
  };
  // Every state but recording and paused shows what the next recording would use.
  const json from_settings{{"state", "idle"},     {"microphone_enabled", true}, {"system_audio_enabled", false},
                           {"drawing", false},    {"camera_enabled", true},     {"camera_visible", true},
                           {"camera_only", false}};
  // Each case lists just the keys it cares about. Both non-idle states in the first group use
  // live(), whose camera is off and hidden, yet expect camera_visible to be true: outside a
  // recording that value follows the camera setting.
  const Case cases[] = {
      {"idle", RecorderSnapshot{}, from_settings},
      {"preparing counts as idle", live(RecorderState::Preparing), from_settings},
      {"stopping counts as idle", live(RecorderState::Stopping), {{"state", "idle"}, {"camera_visible", true}}},
      {"recording",
       live(RecorderState::Recording),
       {{"state", "recording"},
        {"microphone_enabled", false},
        {"system_audio_enabled", true},
        {"drawing", true},
        {"camera_enabled", false},
        {"camera_visible", false},
        {"elapsed_seconds", 42.0}}},
      {"paused", live(RecorderState::Paused), {{"state", "paused"}, {"drawing", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json state = capture_panel_state(c.snapshot, test_settings());
    // The loop below can't notice a key missing from expected_part, so the total is pinned as
    // well: the seven keys of from_settings, the elapsed time, the screenshot timer, the two mutes
    // and the shortcuts make 12.
    EXPECT_EQ(state.size(), 12u);
    EXPECT_EQ(state["screenshot_timer_seconds"], 5);
    // The mutes are the snapshot's in every state.
    EXPECT_EQ(state["microphone_muted"], c.snapshot.microphone_muted);
    EXPECT_EQ(state["system_audio_muted"], c.snapshot.system_audio_muted);
    for (const auto& [key, value] : c.expected_part.items()) {
      SCOPED_TRACE(key);
      EXPECT_EQ(state[key], value);
    }
  }
}

TEST(CapturePanelState, CameraOnlyShortcutsAndElapsedTime) {
  auto snapshot = live(RecorderState::Recording);
  // A device source counts as camera-only just like the camera itself, while a window does not.
  // The window source set last stays in place for the rest of the test.
  snapshot.source = CaptureSource{.type = CaptureSource::Type::Device, .device_id = "d"};
  EXPECT_EQ(capture_panel_state(snapshot, test_settings())["camera_only"], true);
  snapshot.source = CaptureSource{.type = CaptureSource::Type::Camera};
  EXPECT_EQ(capture_panel_state(snapshot, test_settings())["camera_only"], true);
  snapshot.source = CaptureSource{.type = CaptureSource::Type::Window};
  EXPECT_EQ(capture_panel_state(snapshot, test_settings())["camera_only"], false);

  const json shortcuts = capture_panel_state(snapshot, test_settings())["shortcuts"];
  EXPECT_EQ(shortcuts.size(), 10u);
  EXPECT_EQ(shortcuts["start_stop"], "Ctrl+Alt+R");
  EXPECT_EQ(shortcuts["toggle_dock"], "");
  // These two shortcuts are deliberately absent from the panel's state; together with the size
  // check above, this keeps the set of keys sent fixed.
  EXPECT_FALSE(shortcuts.contains("open_app"));
  EXPECT_FALSE(shortcuts.contains("pick_colour"));

  auto disabled = test_settings();
  // Turning shortcuts off empties the object but keeps the key, so a reader of the state still
  // finds an object there and not null.
  disabled.shortcuts.enabled = false;
  EXPECT_EQ(capture_panel_state(snapshot, disabled)["shortcuts"], json::object());

  // JSON has no NaN. A json value holding a NaN double is still a number until it is dumped, so
  // is_null() passes only if the conversion to null was made while building the state.
  snapshot.elapsed_seconds = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(capture_panel_state(snapshot, test_settings())["elapsed_seconds"].is_null());
}

// When idle, only the camera setting decides. During a session the setting is ignored: the bubble
// shows if the overlay is both enabled and visible, or if the camera itself is the recorded
// source.
TEST(CameraBubble, VisibleForTheSessionsCameraOrTheSettings) {
  struct Case {
    const char* name;
    RecorderState state;
    std::optional<CaptureSource::Type> source;
    bool overlay_enabled;
    bool overlay_visible;
    bool settings_camera;
    bool visible;
  };
  // The settings_camera column is set against the expected result in the session rows, so falling
  // back to the settings would fail: "overlay hidden" has the camera setting on and expects false,
  // "overlay shown" has it off and expects true.
  const Case cases[] = {
      {"idle follows the settings", RecorderState::Idle, {}, false, false, true, true},
      {"idle with the camera off", RecorderState::Idle, {}, true, true, false, false},
      {"overlay shown", RecorderState::Recording, {}, true, true, false, true},
      {"overlay hidden", RecorderState::Paused, {}, true, false, true, false},
      {"camera-only recording without overlay", RecorderState::Recording, CaptureSource::Type::Camera, false, false,
       false, true},
      {"device recording is not the camera", RecorderState::Recording, CaptureSource::Type::Device, false, false, true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecorderSnapshot snapshot{
        .state = c.state, .camera_enabled = c.overlay_enabled, .camera_visible = c.overlay_visible};
    if (c.source) snapshot.source = CaptureSource{.type = *c.source};
    auto s = test_settings();
    s.camera.enabled = c.settings_camera;
    EXPECT_EQ(camera_bubble_params(snapshot, s)["visible"], c.visible);
  }
}

TEST(CameraBubble, SendsTheCameraSettings) {
  auto s = test_settings();
  s.camera.camera_id.reset();
  s.camera.mirror = false;
  s.camera.position = settings::CameraOverlayPosition::TopLeft;
  s.camera.shape = settings::CameraOverlayShape::RoundedRectangle;
  s.camera.size = settings::CameraOverlaySize::Large;
  // Comparing the whole object also fixes its keys: an unset camera_id must be present as null,
  // not left out.
  EXPECT_EQ(camera_bubble_params(RecorderSnapshot{}, s)["camera"], (json{{"camera_id", nullptr},
                                                                         {"mirror", false},
                                                                         {"position", "top_left"},
                                                                         {"shape", "rounded_rectangle"},
                                                                         {"size", "large"}}));
  s.camera.camera_id = "cam-1";
  EXPECT_EQ(camera_bubble_params(RecorderSnapshot{}, s)["camera"]["camera_id"], "cam-1");
}

TEST(SyncCapturePanel, ShowsOrHidesThenSendsWhatFollows) {
  // Showing comes before the state update, and the bubble is updated last in both lists. A hidden
  // panel gets no state update, but the bubble still does, since it can be visible without the
  // dock.
  const std::vector<std::string> shown{"show_capture_panel", "update_capture_panel", "update_camera_bubble"};
  const std::vector<std::string> hidden{"hide_capture_panel", "update_camera_bubble"};
  struct Case {
    const char* name;
    RecorderState state;
    bool setting;
    bool dismissed;
    std::vector<std::string> methods;
  };
  // The setting and the dismissal count only outside a session. With the dock wanted but
  // dismissed, idle gives the hidden list, while recording gives the shown one; a failed session
  // is treated like idle.
  const Case cases[] = {
      {"idle, dock wanted", RecorderState::Idle, true, false, shown},
      {"idle, dock off", RecorderState::Idle, false, false, hidden},
      {"recording, dock off", RecorderState::Recording, false, false, shown},
      {"paused, dock off", RecorderState::Paused, false, false, shown},
      {"idle, closed from the dock", RecorderState::Idle, true, true, hidden},
      {"recording, closed from the dock", RecorderState::Recording, true, true, shown},
      {"failed, dock off", RecorderState::Failed, false, false, hidden},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh core for each case starts with an empty call record, so the full method list can be
    // compared.
    testing::TestCore t;
    t.start_session("S", c.state);
    t.edit_settings([&](settings::Settings& s) { s.general.show_capture_panel = c.setting; });
    t.core->capture_panel_dismissed = c.dismissed;
    runtime::block_on(sync_capture_panel(t.core));
    EXPECT_EQ(t.native->methods(), c.methods);
    for (const auto& call : t.native->calls_of(c.methods.front())) EXPECT_EQ(call.params, json::object());
  }
}

TEST(SyncCapturePanel, AFailedDockCallIsLoggedAndTheRestStillRuns) {
  testing::TestCore t;
  testing::LogCapture logs;
  t.native->answer("show_capture_panel", std::unexpected(AppError{AppErrorCode::NotSupported, "No panels here."}));
  t.native->answer("update_camera_bubble", std::unexpected(AppError{AppErrorCode::Internal, "no camera"}));
  runtime::block_on(sync_capture_panel(t.core));
  EXPECT_EQ(t.native->methods(),
            (std::vector<std::string>{"show_capture_panel", "update_capture_panel", "update_camera_bubble"}));
  // Both scripted replies are errors, but the list holds a single message: the bubble's failure
  // does not appear under this log name.
  EXPECT_EQ(logs.messages_of("kovane_capture_lib::core"),
            (std::vector<std::string>{"capture panel `show_capture_panel` failed: NotSupported: No panels here."}));
}

}  // namespace
}  // namespace kovane
