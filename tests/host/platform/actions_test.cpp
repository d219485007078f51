#include "platform/actions.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/library_database.h"
#include "fake_native.h"
#include "log_capture.h"
#include "platform/action_steps.h"
#include "recorder/recorder.h"
#include "settings/settings_store.h"
#include "test_core.h"

namespace kovane::actions {
namespace {

namespace fs = std::filesystem;
using recorder::CaptureSource;
using recorder::RecorderState;
using Routes = std::vector<std::optional<std::string>>;
using Notices = std::vector<std::pair<std::string, std::string>>;

TEST(DockNames, MatchExactly) {
  struct Case {
    std::string_view name;
    std::optional<Action> action;
  };
  const Case cases[] = {
      {"stop", Action::Stop},
      {"pause", Action::Pause},
      {"close", Action::CloseCapturePanel},
      {"resume", Action::Resume},
      {"settings", Action::OpenSettings},
      {"scroll_done", Action::ScrollDone},
      {"record_area", Action::RecordArea},
      {"scroll_cancel", Action::ScrollCancel},
      {"record_window", Action::RecordWindow},
      {"toggle_camera", Action::ToggleCamera},
      {"record_display", Action::QuickRecord},
      {"toggle_drawing", Action::ToggleDrawing},
      {"screenshot_area", Action::ScreenshotArea},
      {"screenshot_scroll", Action::ScreenshotScroll},
      {"screenshot_window", Action::ScreenshotWindow},
      {"toggle_microphone", Action::ToggleMicrophone},
      {"screenshot_display", Action::Screenshot},
      {"toggle_system_audio", Action::ToggleSystemAudio},
      {"cycle_screenshot_timer", Action::CycleScreenshotTimer},
      {"Stop", std::nullopt},
      {"stop ", std::nullopt},
      {"quit", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_testing::LogCapture log;
    EXPECT_EQ(action_for_dock_name(c.name), c.action);
    EXPECT_EQ(log.matching("unknown capture dock action `" + std::string(c.name) + "`").size(), c.action ? 0u : 1u);
  }
}

// A shared state on a real library database in a temporary folder, with a native layer that
// answers from a table.
class Actions : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("kovane-actions-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto db = database::open_library(folder / "library.sqlite3");
    ASSERT_TRUE(db) << db.error().message;
    auto made = platform_testing::make_test_core();
    core = made.core;
    host = made.host;
    core->db = *db;
    core->settings = std::make_shared<settings::SettingsStore>(*db, settings::default_settings());
    core->recorder = std::make_shared<recorder::Recorder>();
    core->native = native;
  }
  void TearDown() override { fs::remove_all(folder); }

  AppStatus perform(Action action) { return runtime::block_on(perform_action(core, action)); }
  void run(Action action) { runtime::block_on(run_action(core, action)); }
  settings::Settings settings() { return settings::settings_snapshot(*core); }
  void change_settings(const std::function<void(settings::Settings&)>& change) {
    auto next = settings();
    change(next);
    core->settings = std::make_shared<settings::SettingsStore>(core->db, next);
  }
  void start_session(RecorderState state, CaptureSource::Type source) {
    core->recorder->with_session([&](recorder::Session& session) {
      session.state = state;
      session.source = CaptureSource{.type = source};
    });
  }
  recorder::Session session() {
    return core->recorder->with_session([](recorder::Session& s) { return s; });
  }
  Routes routes() {
    std::lock_guard lock(host->mutex);
    return host->navigations;
  }
  Notices notices() {
    std::lock_guard lock(host->mutex);
    return host->notifications;
  }

  fs::path folder;
  CoreRef core;
  std::shared_ptr<testing::RecordingHost> host;
  std::shared_ptr<platform_testing::FakeNative> native = std::make_shared<platform_testing::FakeNative>();
};

TEST_F(Actions, FailuresAreReportedByKind) {
  struct Case {
    std::string_view name;
    Action action;
    AppErrorCode code;
    bool notifications;
    Routes routes;
    bool notified;
  };
  const Case cases[] = {
      {"permission", Action::QuickRecord, AppErrorCode::ScreenPermissionDenied, true, {"/settings/privacy"}, true},
      {"permission, notices off",
       Action::PickColour,
       AppErrorCode::CameraPermissionDenied,
       false,
       {"/settings/privacy"},
       false},
      {"microphone permission",
       Action::ToggleMicrophone,
       AppErrorCode::MicrophonePermissionDenied,
       true,
       {"/settings/privacy"},
       true},
      {"cancelled", Action::PickColour, AppErrorCode::Cancelled, true, {}, false},
      {"refused pause", Action::Pause, AppErrorCode::InvalidState, true, {}, false},
      {"refused toggle", Action::ToggleRecording, AppErrorCode::InvalidState, true, {}, false},
      {"refused stop", Action::Stop, AppErrorCode::InvalidState, true, {}, false},
      {"refused drawing", Action::ToggleDrawing, AppErrorCode::InvalidState, true, {}, true},
      {"other error", Action::Stop, AppErrorCode::Io, true, {}, true},
      {"other error, notices off", Action::Screenshot, AppErrorCode::Internal, false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    change_settings([&](settings::Settings& s) { s.notifications.enabled = c.notifications; });
    host->navigations.clear();
    host->notifications.clear();

    detail::report_failure(*core, c.action, AppError::make(c.code, "It went wrong."));

    EXPECT_EQ(routes(), c.routes);
    const Notices expected = c.notified ? Notices{{"kovane capture", "It went wrong."}} : Notices{};
    EXPECT_EQ(notices(), expected);
  }
}

TEST_F(Actions, RunActionLogsAndNotifiesARefusedDrawing) {
  platform_testing::LogCapture log;
  run(Action::ToggleDrawing);
  EXPECT_EQ(log.matching("[kovane_capture_lib::platform::actions]"),
            (std::vector<std::string>{
                "[kovane_capture_lib::platform::actions][INFO] action: ToggleDrawing",
                "[kovane_capture_lib::platform::actions][WARN] action ToggleDrawing failed: InvalidState "
                "Start a recording to draw on screen.",
            }));
  EXPECT_EQ(notices(), (Notices{{"kovane capture", "Start a recording to draw on screen."}}));
}

TEST_F(Actions, NavigationActionsOpenTheirScreens) {
  struct Case {
    Action action;
    std::optional<std::string> route;
  };
  const Case cases[] = {{Action::RecordWindow, "/record/window"},
                        {Action::ScreenshotWindow, "/screenshots"},
                        {Action::OpenRecordings, "/recordings"},
                        {Action::OpenSettings, "/settings"},
                        {Action::OpenApp, std::nullopt}};
  start_session(RecorderState::Recording, CaptureSource::Type::Display);
  for (const auto& c : cases) {
    SCOPED_TRACE(action_name(c.action));
    host->navigations.clear();
    EXPECT_TRUE(perform(c.action));
    EXPECT_EQ(routes(), Routes{c.route});
  }
}

TEST_F(Actions, StateDecidesWhetherARecordingActionDoesAnything) {
  struct Case {
    Action action;
    RecorderState state;
    bool acts;
  };
  const Case cases[] = {
      {Action::ToggleRecording, RecorderState::Finalizing, false},
      {Action::ToggleRecording, RecorderState::Processing, false},
      {Action::ToggleRecording, RecorderState::Completed, true},
      {Action::ToggleRecording, RecorderState::Recording, true},
      {Action::QuickRecord, RecorderState::Recording, false},
      {Action::QuickRecord, RecorderState::Failed, true},
      {Action::RecordArea, RecorderState::Paused, false},
      {Action::RecordArea, RecorderState::Idle, true},
      {Action::PauseResume, RecorderState::Idle, false},
      {Action::PauseResume, RecorderState::Paused, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(action_name(c.action)) + " in " + std::string(recorder::wire_name(c.state)));
    start_session(c.state, CaptureSource::Type::Display);
    auto outcome = perform(c.action);
    // Acting needs the recorder's own operations, which this build does not have yet.
    EXPECT_EQ(outcome.has_value(), !c.acts);
    if (!outcome) {
      EXPECT_EQ(outcome.error().code, AppErrorCode::NotSupported);
    }
  }
}

TEST_F(Actions, QuitQuitsInAnyState) {
  start_session(RecorderState::Paused, CaptureSource::Type::Display);
  EXPECT_TRUE(perform(Action::Quit));
  start_session(RecorderState::Idle, CaptureSource::Type::Display);
  EXPECT_TRUE(perform(Action::Quit));
  EXPECT_EQ(host->quits, 2);
}

TEST_F(Actions, MicrophoneAndSystemAudioSwitchForTheNextRecording) {
  ASSERT_TRUE(settings().recording.microphone);

  EXPECT_TRUE(perform(Action::ToggleMicrophone));
  EXPECT_FALSE(settings().recording.microphone);
  EXPECT_TRUE(native->params_of("request_permission").empty());
  EXPECT_TRUE(perform(Action::ToggleMicrophone));
  EXPECT_TRUE(settings().recording.microphone);
  EXPECT_EQ(native->params_of("request_permission"), (std::vector<nlohmann::json>{{{"kind", "microphone"}}}));

  const bool system_audio = settings().recording.system_audio;
  EXPECT_TRUE(perform(Action::ToggleSystemAudio));
  EXPECT_EQ(settings().recording.system_audio, !system_audio);
  EXPECT_EQ(native->params_of("request_permission").size(), 1u);

  EXPECT_EQ(native->params_of("update_capture_panel").size(), 3u);
  EXPECT_EQ(notices(),
            (Notices{{"Microphone", "Off for your next recording."},
                     {"Microphone", "On for your next recording."},
                     {"System audio", system_audio ? "Off for your next recording." : "On for your next recording."}}));
  // Stored, not only held in memory.
  EXPECT_EQ(host->events_named("settings://changed").size(), 3u);
}

TEST_F(Actions, SystemAudioDuringARecordingIsAddedThenMuted) {
  core->system->set(native::SystemInfo{.os_version = "test", .supports_system_audio = true});
  change_settings([](settings::Settings& s) { s.recording.system_audio = false; });
  start_session(RecorderState::Recording, CaptureSource::Type::Display);

  ASSERT_TRUE(perform(Action::ToggleSystemAudio));
  EXPECT_TRUE(session().system_audio_enabled);
  EXPECT_FALSE(session().system_audio_muted);
  EXPECT_TRUE(settings().recording.system_audio);

  ASSERT_TRUE(perform(Action::ToggleSystemAudio));
  EXPECT_TRUE(session().system_audio_enabled);
  EXPECT_TRUE(session().system_audio_muted);

  EXPECT_EQ(native->params_of("set_system_audio"),
            (std::vector<nlohmann::json>{{{"enabled", true}}, {{"enabled", false}}}));
  EXPECT_EQ(host->events_named("recorder://state").size(), 2u);
}

TEST_F(Actions, SystemAudioAndDrawingRefuseWhatCannotWork) {
  struct Case {
    std::string_view name;
    Action action;
    CaptureSource::Type source;
    bool system_audio_supported;
    AppErrorCode code;
    std::string message;
  };
  const Case cases[] = {
      {"system audio in a camera recording", Action::ToggleSystemAudio, CaptureSource::Type::Camera, true,
       AppErrorCode::InvalidRequest,
       "Camera Only and Capture Device recordings capture your microphone, not this computer's sound."},
      {"system audio on a system without it", Action::ToggleSystemAudio, CaptureSource::Type::Display, false,
       AppErrorCode::SystemAudioUnavailable, "System audio capture is not available on this computer."},
      {"drawing in a device recording", Action::ToggleDrawing, CaptureSource::Type::Device, true,
       AppErrorCode::InvalidRequest, "Drawing isn't available in Camera Only or Capture Device recordings."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core->system->set(native::SystemInfo{.os_version = "test", .supports_system_audio = c.system_audio_supported});
    start_session(RecorderState::Recording, c.source);
    auto outcome = perform(c.action);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, c.code);
    EXPECT_EQ(outcome.error().message, c.message);
  }
  EXPECT_TRUE(native->methods().empty());
}

TEST_F(Actions, DrawingFollowsTheNativeAnswer) {
  start_session(RecorderState::Paused, CaptureSource::Type::Window);
  ASSERT_TRUE(perform(Action::ToggleDrawing));
  EXPECT_TRUE(session().drawing);

  native->answer("set_drawing", std::unexpected(AppError::make(AppErrorCode::RecordingFailed, "No overlay.")));
  auto outcome = perform(Action::ToggleDrawing);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, "No overlay.");
  EXPECT_TRUE(session().drawing);
  EXPECT_EQ(native->params_of("set_drawing"), (std::vector<nlohmann::json>{{{"active", true}}, {{"active", false}}}));
}

TEST_F(Actions, ScreenshotTimerStepsAndTheDockFollows) {
  struct Case {
    std::uint8_t from, to;
  };
  for (const Case c : {Case{0, 3}, Case{3, 5}, Case{5, 10}, Case{10, 0}, Case{7, 0}}) {
    SCOPED_TRACE(int(c.from));
    EXPECT_EQ(detail::next_timer_step(c.from), c.to);
  }
  ASSERT_TRUE(perform(Action::CycleScreenshotTimer));
  EXPECT_EQ(settings().screenshots.timer_seconds, 3);
  EXPECT_EQ(native->params_of("update_capture_panel").size(), 1u);
  EXPECT_TRUE(notices().empty());
}

TEST_F(Actions, PickedColourIsAnnounced) {
  struct Case {
    std::string_view name;
    AppResult<nlohmann::json> reply;
    bool notifications;
    std::optional<AppError> error;
    Notices notices;
  };
  const Case cases[] = {
      {"no contrast",
       nlohmann::json{{"colour", {{"hex", "#1A2B3C"}}}, {"contrast", nullptr}},
       true,
       std::nullopt,
       {{"Colour copied", "#1A2B3C is on the clipboard."}}},
      {"with contrast",
       nlohmann::json{{"colour", {{"hex", "#FFFFFF"}, {"r", 255}}}, {"contrast", "AA"}},
       true,
       std::nullopt,
       {{"Colour copied", "#FFFFFF is on the clipboard. Contrast: AA."}}},
      {"notifications off", nlohmann::json{{"colour", {{"hex", "#000000"}}}}, false, std::nullopt, {}},
      {"dismissed", std::unexpected(AppError::make(AppErrorCode::Cancelled, "Cancelled.")), true, std::nullopt, {}},
      {"unreadable",
       nlohmann::json{{"colour", {{"rgb", 1}}}},
       true,
       AppError::internal("The native capture layer returned unexpected data."),
       {}},
      {"picker failed",
       std::unexpected(AppError::not_supported("No picker.")),
       true,
       AppError::not_supported("No picker."),
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    change_settings([&](settings::Settings& s) { s.notifications.enabled = c.notifications; });
    host->notifications.clear();
    native->answer("pick_colour", c.reply);

    auto outcome = perform(Action::PickColour);

    EXPECT_EQ(outcome.has_value(), !c.error);
    if (c.error && !outcome) {
      EXPECT_EQ(outcome.error().code, c.error->code);
      EXPECT_EQ(outcome.error().message, c.error->message);
    }
    EXPECT_EQ(notices(), c.notices);
  }
}

TEST_F(Actions, ClosedDockComesBackWithTheToggle) {
  ASSERT_TRUE(settings().general.show_capture_panel);

  ASSERT_TRUE(perform(Action::CloseCapturePanel));
  EXPECT_TRUE(core->capture_panel_dismissed.load());
  EXPECT_TRUE(settings().general.show_capture_panel);

  ASSERT_TRUE(perform(Action::ToggleCapturePanel));
  EXPECT_FALSE(core->capture_panel_dismissed.load());
  EXPECT_TRUE(settings().general.show_capture_panel);

  ASSERT_TRUE(perform(Action::ToggleCapturePanel));
  EXPECT_FALSE(settings().general.show_capture_panel);

  std::vector<std::string> dock;
  for (const auto& method : native->methods()) {
    if (method.ends_with("_capture_panel") && method != "update_capture_panel") dock.push_back(method);
  }
  EXPECT_EQ(dock, (std::vector<std::string>{"hide_capture_panel", "show_capture_panel", "hide_capture_panel"}));
}

TEST_F(Actions, ScreenshotsSayTheyAreNotAvailableYet) {
  for (auto action : {Action::Screenshot, Action::ScreenshotArea, Action::ScreenshotScroll, Action::ScrollDone,
                      Action::ScrollCancel}) {
    SCOPED_TRACE(action_name(action));
    auto outcome = perform(action);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().code, AppErrorCode::NotSupported);
  }
  EXPECT_TRUE(native->methods().empty());
}

}  // namespace
}  // namespace kovane::actions
