/*
 * Runs user actions against a core with a real recorder, settings store and SQLite library, while
 * a fake native layer and a recording host take the outside calls. A test sets the recorder state,
 * the settings and the native answers, performs an action, and then reads what was asked of the
 * native layer, where the app navigated, what was notified and what was stored. `perform` hands
 * back the action's own result, while `run` goes through the path that logs and reports failures.
 * The host and the native layer gather calls for a whole test, so loops clear the lists or look at
 * the last entry.
 */
#include "platform/actions.h"

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/library_database.h"
#include "database/screenshots.h"
#include "fake_native.h"
#include "log_capture.h"
#include "platform/action_steps.h"
#include "platform/image/ImageCodec.h"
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

// Dock names are matched letter for letter, so a capital or a trailing space makes a name unknown.
// An unknown name gives no action and one log line that quotes it.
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
    // Made anew for each name, so the count below belongs to this name alone.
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
    // The process id keeps test processes that run side by side apart. Tests within one process
    // share the path, so it is emptied before use, which also clears what an aborted run left.
    folder = fs::temp_directory_path() / ("kovane-actions-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    auto db = database::open_library(folder / "library.sqlite3");
    // A fatal failure here ends `SetUp`, and GoogleTest then skips the test body, which would
    // otherwise use an empty `core`.
    ASSERT_TRUE(db) << db.error().message;
    auto made = platform_testing::make_test_core();
    core = made.core;
    host = made.host;
    core->db = *db;
    core->settings = std::make_shared<settings::SettingsStore>(*db, settings::default_settings());
    core->recorder = std::make_shared<recorder::Recorder>();
    core->native = native;
  }
  // `core` still holds the library open at this point; POSIX allows an open file to be removed.
  void TearDown() override { fs::remove_all(folder); }

  // Gives the action's result straight to the test, without the reporting that `run_action` adds.
  AppStatus perform(Action action) { return runtime::block_on(perform_action(core, action)); }
  // Returns nothing, as a failure ends up in the log, the notices and the navigation, where the
  // test has to look for it.
  void run(Action action) { runtime::block_on(run_action(core, action)); }
  settings::Settings settings() { return settings::settings_snapshot(*core); }
  // Puts a new store with a changed copy of the settings into the core, over the same database. A
  // pointer to the old store would go on showing the old values.
  void change_settings(const std::function<void(settings::Settings&)>& change) {
    auto next = settings();
    change(next);
    core->settings = std::make_shared<settings::SettingsStore>(core->db, next);
  }
  // Sets the state and the source directly, without starting a capture. The rest of the session is
  // left as it was, so flags such as drawing carry over from one call to the next.
  void start_session(RecorderState state, CaptureSource::Type source) {
    core->recorder->with_session([&](recorder::Session& session) {
      session.state = state;
      session.source = CaptureSource{.type = source};
    });
  }
  // Hands out a copy, so a test can look at the session after `with_session` has returned. Changes
  // to the copy don't reach the recorder.
  recorder::Session session() {
    return core->recorder->with_session([](recorder::Session& s) { return s; });
  }
  // Copied under the host's lock. An entry without a value stands for opening the app with no
  // particular screen.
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
  // Created with the fixture so `SetUp` can install it. A test that swaps `core->native` has to
  // read from its own object from then on.
  std::shared_ptr<platform_testing::FakeNative> native = std::make_shared<platform_testing::FakeNative>();
};

// Goes through the ways a failed action is shown: a screen to open, a notice, both, or nothing.
TEST_F(Actions, FailuresAreReportedByKind) {
  struct Case {
    std::string_view name;
    Action action;
    AppErrorCode code;
    bool notifications;
    Routes routes;
    bool notified;
  };
  // A denied permission opens the privacy settings even with notices off. A cancel is silent.
  // InvalidState is silent for pause, stop and the recording toggle but announced for drawing.
  // Other errors give a notice if notices are on.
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

    // Called directly, so a code can be paired with an action without having to make that action
    // fail in that way.
    detail::report_failure(*core, c.action, AppError::make(c.code, "It went wrong."));

    EXPECT_EQ(routes(), c.routes);
    const Notices expected = c.notified ? Notices{{"kovane capture", "It went wrong."}} : Notices{};
    EXPECT_EQ(notices(), expected);
  }
}

// Shows the whole path of a refusal in `run_action`, from the start line in the log to the notice.
TEST_F(Actions, RunActionLogsAndNotifiesARefusedDrawing) {
  platform_testing::LogCapture log;
  run(Action::ToggleDrawing);
  // The list must match completely and in order: one INFO line as the action starts, then one WARN
  // line with the error's code and message, and nothing else from this module.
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
  // The last row opens the app without a route, so the host records one entry with no value, which
  // differs from no navigation at all.
  const Case cases[] = {{Action::RecordWindow, "/record/window"},
                        {Action::ScreenshotWindow, "/screenshots"},
                        {Action::OpenRecordings, "/recordings"},
                        {Action::OpenSettings, "/settings"},
                        {Action::OpenApp, std::nullopt}};
  // A recording is under way for each of these, to show that opening a screen isn't held back by
  // it.
  start_session(RecorderState::Recording, CaptureSource::Type::Display);
  for (const auto& c : cases) {
    SCOPED_TRACE(action_name(c.action));
    host->navigations.clear();
    EXPECT_TRUE(perform(c.action));
    EXPECT_EQ(routes(), Routes{c.route});
  }
}

// An action that makes no sense in the current state has to be a quiet success, not an error.
TEST_F(Actions, StateDecidesWhetherARecordingActionDoesAnything) {
  struct Case {
    Action action;
    RecorderState state;
    bool acts;
  };
  // The toggle waits out Finalizing and Processing but acts in Completed and Recording. Starting a
  // recording is ignored while one is recording or paused, and allowed again from Failed or Idle.
  // Pause needs a session to work on.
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
    // A new object for each case starts with an empty call list, so a call from an earlier case
    // can't be counted as acting.
    auto fresh = std::make_shared<platform_testing::FakeNative>();
    core->native = fresh;
    auto outcome = perform(c.action);
    // Acting reaches the recorder or the native layer (which, answering nothing here, fails it);
    // not acting is a quiet success that asks nothing.
    const bool acted = !outcome || !fresh->methods().empty();
    EXPECT_EQ(acted, c.acts);
  }
}

// A paused recording doesn't hold up quitting. The host counts both requests, one from each state.
TEST_F(Actions, QuitQuitsInAnyState) {
  start_session(RecorderState::Paused, CaptureSource::Type::Display);
  EXPECT_TRUE(perform(Action::Quit));
  start_session(RecorderState::Idle, CaptureSource::Type::Display);
  EXPECT_TRUE(perform(Action::Quit));
  EXPECT_EQ(host->quits, 2);
}

// With no recording running, the toggles change the stored settings for the next one and don't
// touch a capture.
TEST_F(Actions, MicrophoneAndSystemAudioSwitchForTheNextRecording) {
  ASSERT_TRUE(settings().recording.microphone);

  EXPECT_TRUE(perform(Action::ToggleMicrophone));
  EXPECT_FALSE(settings().recording.microphone);
  // Switching the microphone off asks for no permission; switching it on again asks once, for the
  // microphone alone.
  EXPECT_TRUE(native->params_of("request_permission").empty());
  EXPECT_TRUE(perform(Action::ToggleMicrophone));
  EXPECT_TRUE(settings().recording.microphone);
  EXPECT_EQ(native->params_of("request_permission"), (std::vector<nlohmann::json>{{{"kind", "microphone"}}}));

  // Read first rather than assumed, so the test holds whichever way the default is set.
  const bool system_audio = settings().recording.system_audio;
  EXPECT_TRUE(perform(Action::ToggleSystemAudio));
  EXPECT_EQ(settings().recording.system_audio, !system_audio);
  // Still one request, the microphone's: system audio doesn't ask for a permission through this
  // call.
  EXPECT_EQ(native->params_of("request_permission").size(), 1u);

  // Each of the three toggles refreshes the dock, so its buttons keep up with the settings.
  EXPECT_EQ(native->params_of("update_capture_panel").size(), 3u);
  EXPECT_EQ(notices(),
            (Notices{{"Microphone", "Off for your next recording."},
                     {"Microphone", "On for your next recording."},
                     {"System audio", system_audio ? "Off for your next recording." : "On for your next recording."}}));
  // Stored, not only held in memory.
  EXPECT_EQ(host->events_named("settings://changed").size(), 3u);
}

// During a recording the same toggle does two different things, depending on whether the recording
// already has system audio.
TEST_F(Actions, SystemAudioDuringARecordingIsAddedThenMuted) {
  // Without this support the toggle is refused, as the refusal test below shows.
  core->system->set(native::SystemInfo{.os_version = "test", .supports_system_audio = true});
  change_settings([](settings::Settings& s) { s.recording.system_audio = false; });
  start_session(RecorderState::Recording, CaptureSource::Type::Display);

  ASSERT_TRUE(perform(Action::ToggleSystemAudio));
  // The first toggle adds the sound to the running recording and also turns the setting on for
  // later ones.
  EXPECT_TRUE(session().system_audio_enabled);
  EXPECT_FALSE(session().system_audio_muted);
  EXPECT_TRUE(settings().recording.system_audio);

  ASSERT_TRUE(perform(Action::ToggleSystemAudio));
  // The second toggle leaves system audio enabled and mutes it, so enabled together with muted is
  // a valid state.
  EXPECT_TRUE(session().system_audio_enabled);
  EXPECT_TRUE(session().system_audio_muted);

  // The native layer knows just on and off: muting reaches it as `enabled` false, and the
  // difference is kept in the session.
  EXPECT_EQ(native->params_of("set_system_audio"),
            (std::vector<nlohmann::json>{{{"enabled", true}}, {{"enabled", false}}}));
  EXPECT_EQ(host->events_named("recorder://state").size(), 2u);
}

// The recording is running in each case, so it is the source or the system that causes the
// refusal, not the state.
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
  // Checked once after the loop: none of the refused actions made a native call.
  EXPECT_TRUE(native->methods().empty());
}

// The session's drawing flag changes only after the native layer has agreed. A paused recording is
// enough to draw on.
TEST_F(Actions, DrawingFollowsTheNativeAnswer) {
  start_session(RecorderState::Paused, CaptureSource::Type::Window);
  ASSERT_TRUE(perform(Action::ToggleDrawing));
  EXPECT_TRUE(session().drawing);

  native->answer("set_drawing", std::unexpected(AppError::make(AppErrorCode::RecordingFailed, "No overlay.")));
  auto outcome = perform(Action::ToggleDrawing);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().message, "No overlay.");
  // The failed call asked for `active` false, but the flag stays true because the overlay was not
  // switched.
  EXPECT_TRUE(session().drawing);
  EXPECT_EQ(native->params_of("set_drawing"), (std::vector<nlohmann::json>{{{"active", true}}, {{"active", false}}}));
}

TEST_F(Actions, ScreenshotTimerStepsAndTheDockFollows) {
  struct Case {
    std::uint8_t from, to;
  };
  // The timer goes 0, 3, 5, 10 and back to 0. A value outside those steps, such as 7, also goes to
  // 0.
  for (const Case c : {Case{0, 3}, Case{3, 5}, Case{5, 10}, Case{10, 0}, Case{7, 0}}) {
    SCOPED_TRACE(int(c.from));
    EXPECT_EQ(detail::next_timer_step(c.from), c.to);
  }
  ASSERT_TRUE(perform(Action::CycleScreenshotTimer));
  EXPECT_EQ(settings().screenshots.timer_seconds, 3);
  // The dock is refreshed to show the new timer and no notice is sent, unlike the microphone and
  // system audio toggles.
  EXPECT_EQ(native->params_of("update_capture_panel").size(), 1u);
  EXPECT_TRUE(notices().empty());
}

// The picker's answer becomes a notice, and each way it can fail has its own outcome.
TEST_F(Actions, PickedColourIsAnnounced) {
  struct Case {
    std::string_view name;
    AppResult<nlohmann::json> reply;
    bool notifications;
    std::optional<AppError> error;
    Notices notices;
  };
  // A null contrast and a missing one are both accepted. Without `hex` the answer is unreadable. A
  // dismissed picker counts as success and says nothing, while another failure is passed on
  // unchanged.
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
    // The second condition matters: reading `error()` of a result that holds a value is undefined
    // behaviour, so an unexpected success fails the line above and stops there.
    if (c.error && !outcome) {
      EXPECT_EQ(outcome.error().code, c.error->code);
      EXPECT_EQ(outcome.error().message, c.error->message);
    }
    EXPECT_EQ(notices(), c.notices);
  }
}

// Closing the dock and switching it off are kept apart: the first is a flag in memory, the second
// a setting.
TEST_F(Actions, ClosedDockComesBackWithTheToggle) {
  ASSERT_TRUE(settings().general.show_capture_panel);

  ASSERT_TRUE(perform(Action::CloseCapturePanel));
  EXPECT_TRUE(core->capture_panel_dismissed.load());
  EXPECT_TRUE(settings().general.show_capture_panel);

  // While the dock is dismissed the toggle brings it back and leaves the setting alone. Once it is
  // showing, the next toggle turns the setting off.
  ASSERT_TRUE(perform(Action::ToggleCapturePanel));
  EXPECT_FALSE(core->capture_panel_dismissed.load());
  EXPECT_TRUE(settings().general.show_capture_panel);

  ASSERT_TRUE(perform(Action::ToggleCapturePanel));
  EXPECT_FALSE(settings().general.show_capture_panel);

  std::vector<std::string> dock;
  for (const auto& method : native->methods()) {
    // `update_capture_panel` has the same ending but just refreshes the dock, so it is left out of
    // the show and hide sequence.
    if (method.ends_with("_capture_panel") && method != "update_capture_panel") dock.push_back(method);
  }
  EXPECT_EQ(dock, (std::vector<std::string>{"hide_capture_panel", "show_capture_panel", "hide_capture_panel"}));
}

// The screenshot actions end in the real store and library; the native capture answers with a
// picture this test writes where the native layer would have.
class ScreenshotActions : public Actions {
 protected:
  void SetUp() override {
    // Has to come first, as it creates the folder, the core and the native layer used below.
    Actions::SetUp();
    core->paths.cache_dir = folder / "cache";
    native::SystemInfo info;
    info.supports_screenshot_manager = true;
    core->system->set(info);
    // Screen recording has to read as granted for a capture to go ahead; the reply carries the
    // other keys too, since a read with one missing fails.
    native->answer("check_permissions", nlohmann::json{{"screen_recording", "granted"},
                                                       {"microphone", "granted"},
                                                       {"camera", "granted"},
                                                       {"input_monitoring", "granted"}});
    native->answer("display_at_pointer", nlohmann::json{{"display_id", 7}});
    change_settings([&](settings::Settings& s) {
      s.storage.screenshots_dir = (folder / "Shots").string();
      // Off by default in these tests, so `Screenshot` captures without asking for an area unless
      // a test turns it on.
      s.screenshots.ask_area_first = false;
    });
  }

  // The next grab "writes" a small PNG under this name.
  fs::path grab_into(const fs::path& file) {
    fs::create_directories(file.parent_path());
    // A picture 4 wide and 3 high with 3 bytes a pixel takes 36 bytes, and each row takes 4 * 3 =
    // 12, the stride passed below.
    std::vector<std::uint8_t> pixels(4 * 3 * 3, 90);
    auto png = native::image::encode({pixels.data(), 4, 3, 12, native::image::PixelFormat::rgb},
                                     native::image::ImageKind::png);
    // The stream is a temporary, so the file is written out and closed by the end of this
    // statement, before an action opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    const nlohmann::json result{{"output_path", file.string()}, {"width", 4}, {"height", 3}, {"file_size", 10}};
    // An ordinary grab and a finished scrolling capture get the same answer, so callers can use
    // this helper for either.
    native->answer("take_screenshot", result);
    native->answer("finish_scroll_capture", result);
    return file;
  }
  // Answers the selection with display 2 and a fixed rectangle. `area_source` spells out the same
  // numbers, so the two have to change together.
  void select(std::string action) {
    native->answer("select_area", nlohmann::json{{"display_id", 2},
                                                 {"rect", {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}},
                                                 {"action", std::move(action)}});
  }
  std::set<std::string> stored_ids() {
    auto rows = database::query_screenshots(*core->db, std::nullopt);
    // `ASSERT` can't be used in a function that returns a value, so a failed query is noted here
    // and the empty fallback below lets the test run on.
    EXPECT_TRUE(rows) << rows.error().message;
    std::set<std::string> ids;
    for (const auto& row : rows.value_or(std::vector<database::Screenshot>{})) ids.insert(row.id);
    return ids;
  }
  // The one screenshot stored since `before`.
  std::string stored_since(const std::set<std::string>& before) {
    std::vector<std::string> added;
    for (const auto& id : stored_ids()) {
      if (!before.contains(id)) added.push_back(id);
    }
    EXPECT_EQ(added.size(), 1u);
    // Gives an empty id when nothing was added, so the failure above is reported without reading
    // past the end of the list.
    return added.empty() ? std::string() : added[0];
  }
  // The source expected in a request after `select` was answered, with the same display and
  // rectangle.
  nlohmann::json area_source() const {
    return {{"type", "area"}, {"display_id", 2}, {"rect", {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}}};
  }
};

// An active recording decides what is captured; otherwise it is the display the pointer is on,
// number 7 here.
TEST_F(ScreenshotActions, ScreenshotTakesTheRecordingsSourceOrTheDisplayUnderThePointer) {
  struct Case {
    std::string_view name;
    RecorderState state;
    CaptureSource source;
    nlohmann::json taken;
  };
  const nlohmann::json pointer{{"type", "display"}, {"display_id", 7}};
  // Paused still counts as active. A camera recording has no screen source to capture, and a
  // completed one no longer counts although its window source is still set, so both fall back to
  // the pointer's display.
  const Case cases[] = {
      {"idle", RecorderState::Idle, CaptureSource::display(1), pointer},
      {"window recording",
       RecorderState::Recording,
       CaptureSource::window(42),
       {{"type", "window"}, {"window_id", 42}}},
      {"paused device recording",
       RecorderState::Paused,
       CaptureSource::device("dev"),
       {{"type", "device"}, {"device_id", "dev"}}},
      {"camera recording", RecorderState::Recording, CaptureSource::camera(std::nullopt), pointer},
      {"finished window recording", RecorderState::Completed, CaptureSource::window(42), pointer},
  };
  int shot = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core->recorder->with_session([&](recorder::Session& session) {
      session.state = c.state;
      session.source = c.source;
    });
    // The running number gives each case its own file, so no picture overwrites one that is
    // already in the library.
    grab_into(folder / "Shots" / ("shot " + std::to_string(++shot) + ".png"));
    ASSERT_TRUE(perform(Action::Screenshot));
    EXPECT_EQ(native->params_of("take_screenshot").back()["source"], c.taken);
  }
  // One row for each case, so no capture was lost or merged with another.
  EXPECT_EQ(stored_ids().size(), std::size(cases));
  EXPECT_TRUE(native->params_of("select_area").empty());
}

TEST_F(ScreenshotActions, SavedScreenshotOpensTheEditorOrIsAnnounced) {
  struct Case {
    std::string_view name;
    bool open_editor;
    bool notifications;
    bool editor_opened;
    bool notified;
  };
  // Opening the editor takes the place of the notice: with both switched on there is a route and
  // no notification.
  const Case cases[] = {
      {"editor", true, true, true, false},
      {"editor, notifications off", true, false, true, false},
      {"notification", false, true, false, true},
      {"neither", false, false, false, false},
  };
  int shot = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    change_settings([&](settings::Settings& s) {
      s.screenshots.open_editor_after_capture = c.open_editor;
      s.notifications.enabled = c.notifications;
    });
    host->navigations.clear();
    host->notifications.clear();
    grab_into(folder / "Shots" / ("shot " + std::to_string(++shot) + ".png"));
    // Taken before the action, as the id of the new screenshot is found by comparing the ids from
    // before and after.
    const auto before = stored_ids();
    ASSERT_TRUE(perform(Action::Screenshot));

    const auto id = stored_since(before);
    EXPECT_EQ(routes(), c.editor_opened ? Routes{"/screenshots/" + id + "/edit"} : Routes{});
    ASSERT_EQ(notices().size(), c.notified ? 1u : 0u);
    if (c.notified) {
      EXPECT_EQ(notices()[0].first, "Screenshot saved");
      // Just the start of the title is pinned; the rest may vary from run to run.
      EXPECT_TRUE(notices()[0].second.starts_with("Kovane Screenshot - ")) << notices()[0].second;
    }
  }
  // A screenshot of the display is announced, not previewed.
  EXPECT_TRUE(native->params_of("show_capture_preview").empty());
}

// With the clipboard as destination, the grabbed file is merely a step on the way.
TEST_F(ScreenshotActions, CopiedScreenshotIsAnnouncedAsCopied) {
  change_settings(
      [](settings::Settings& s) { s.screenshots.destination = settings::ScreenshotDestination::Clipboard; });
  const auto grabbed = grab_into(folder / "cache/clipboard/grab.png");
  ASSERT_TRUE(perform(Action::Screenshot));
  EXPECT_EQ(notices(), (Notices{{"Screenshot copied", "It's on the clipboard, ready to paste."}}));
  EXPECT_TRUE(routes().empty());
  // The file in the cache folder must be gone after the copy, and nothing may be added to the
  // library.
  EXPECT_FALSE(fs::exists(grabbed));
  EXPECT_TRUE(stored_ids().empty());
}

TEST_F(ScreenshotActions, AreaScreenshotGoesWhereTheSelectionWasConfirmed) {
  struct Case {
    std::string_view name;
    bool ask_area_first;  // through Screenshot rather than ScreenshotArea
    std::string button;
    bool stored;
    std::string preview_caption;
  };
  // The button pressed in the selection decides between library and clipboard. `Screenshot` with
  // the area setting on has to behave just like the area action.
  const Case cases[] = {
      {"capture button", false, "capture", true, "Saved \u2014 click to edit"},
      {"clipboard button", false, "clipboard", false, "Copied to clipboard"},
      {"asked first by Screenshot", true, "capture", true, "Saved \u2014 click to edit"},
  };
  // A timer of 0 and no magnifier give the two false values expected in the selection request
  // below.
  change_settings([](settings::Settings& s) {
    s.screenshots.timer_seconds = 0;
    s.screenshots.magnifier = false;
  });
  int shot = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    change_settings([&](settings::Settings& s) { s.screenshots.ask_area_first = c.ask_area_first; });
    select(c.button);
    const auto before = stored_ids();
    const auto file =
        grab_into(folder / (c.stored ? "Shots" : "cache/clipboard") / ("area " + std::to_string(++shot) + ".png"));
    ASSERT_TRUE(perform(c.ask_area_first ? Action::Screenshot : Action::ScreenshotArea));

    EXPECT_EQ(
        native->params_of("select_area").back(),
        (nlohmann::json{{"aspect_ratio", "free"}, {"purpose", "screenshot"}, {"live", false}, {"magnifier", false}}));
    const auto request = native->params_of("take_screenshot").back();
    EXPECT_EQ(request["source"], area_source());
    // Only the folder is compared, because the file name is chosen by the app, while the fake
    // native layer reports the name it was given.
    EXPECT_EQ(fs::path(request["output_path"].get<std::string>()).parent_path(),
              c.stored ? folder / "Shots" : folder / "cache/clipboard");
    const auto preview = native->params_of("show_capture_preview").back();
    EXPECT_EQ(preview["caption"], c.preview_caption);
    // The preview shows the path the native layer reported, not the one that was requested.
    EXPECT_EQ(preview["path"], file.string());
    if (c.stored) {
      EXPECT_EQ(preview["screenshot_id"], stored_since(before));
    } else {
      EXPECT_EQ(stored_ids(), before);
      // A copied picture has no library entry, so the preview is given a null id.
      EXPECT_EQ(preview["screenshot_id"], nullptr);
    }
  }
  // The area actions preview; they neither notify nor open the editor.
  EXPECT_TRUE(notices().empty());
  EXPECT_TRUE(routes().empty());
  const auto copies = native->params_of("copy_image_to_clipboard");
  // Over the three rounds exactly one copy request carries `include_file_url`; requests without
  // that key are not counted.
  EXPECT_EQ(std::count_if(copies.begin(), copies.end(), [](const auto& p) { return p.contains("include_file_url"); }),
            1);
}

TEST_F(ScreenshotActions, TimerMakesTheSelectionLive) {
  change_settings([](settings::Settings& s) { s.screenshots.timer_seconds = 5; });
  // Dismissing the selection ends the action early, and as that counts as success the request can
  // be checked on its own.
  native->answer("select_area", std::unexpected(AppError::make(AppErrorCode::Cancelled, "Cancelled.")));
  ASSERT_TRUE(perform(Action::ScreenshotArea));
  // With a timer of 5 the selection is live, whereas the test above expects false for a timer of
  // 0.
  EXPECT_EQ(native->params_of("select_area").back()["live"], true);
  EXPECT_EQ(native->params_of("select_area").back()["magnifier"], true);
}

// Dismissing a selection is a choice and gives no notice; a selection that breaks is an error and
// is shown.
TEST_F(ScreenshotActions, DismissedSelectionIsSilentAndOtherFailuresAreReported) {
  struct Case {
    std::string_view name;
    Action action;
    AppError error;
    bool fails;
  };
  const Case cases[] = {
      {"area dismissed", Action::ScreenshotArea, AppError::make(AppErrorCode::Cancelled, "Cancelled."), false},
      {"scroll dismissed", Action::ScreenshotScroll, AppError::make(AppErrorCode::Cancelled, "Cancelled."), false},
      {"asked first, dismissed", Action::Screenshot, AppError::make(AppErrorCode::Cancelled, "Cancelled."), false},
      {"area selection broke", Action::ScreenshotArea, AppError::make(AppErrorCode::Internal, "No overlay."), true},
      {"scroll selection broke", Action::ScreenshotScroll, AppError::make(AppErrorCode::Internal, "No overlay."), true},
  };
  // Makes `Screenshot` ask for an area too, so all the cases go through the same selection.
  change_settings([](settings::Settings& s) { s.screenshots.ask_area_first = true; });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    native->answer("select_area", std::unexpected(c.error));
    host->notifications.clear();
    // Uses `run` because the notice is sent when the failure is reported, not by the action
    // itself.
    run(c.action);
    const Notices expected = c.fails ? Notices{{"kovane capture", c.error.message}} : Notices{};
    EXPECT_EQ(notices(), expected);
  }
  // Nothing may follow a failed selection: no permission check, no capture and no preview.
  for (const auto& method : native->methods()) EXPECT_EQ(method, "select_area");
  EXPECT_TRUE(routes().empty());
}

TEST_F(ScreenshotActions, ScrollingCaptureStartsFinishesIntoTheLibraryAndCancels) {
  select("clipboard");  // the scrolling capture has no clipboard destination; the button is ignored
  ASSERT_TRUE(perform(Action::ScreenshotScroll));
  // Unlike the area screenshot, this request has no `live` or `magnifier` key.
  EXPECT_EQ(native->params_of("select_area"),
            (std::vector<nlohmann::json>{{{"aspect_ratio", "free"}, {"purpose", "screenshot"}}}));
  EXPECT_EQ(native->params_of("start_scroll_capture"),
            (std::vector<nlohmann::json>{{{"source", area_source()}, {"show_cursor", false}}}));

  // Set after the start, because the picture belongs to the finishing call, which is a separate
  // action.
  const auto file = grab_into(folder / "Shots/tall.png");
  ASSERT_TRUE(perform(Action::ScrollDone));
  ASSERT_EQ(stored_ids().size(), 1u);
  // The result goes into the library and is previewed with its new id, just as a saved area
  // screenshot is.
  EXPECT_EQ(native->params_of("show_capture_preview"),
            (std::vector<nlohmann::json>{{{"path", file.string()},
                                          {"caption", "Saved \u2014 click to edit"},
                                          {"screenshot_id", *stored_ids().begin()}}}));

  ASSERT_TRUE(perform(Action::ScrollCancel));
  // Cancelling sends an empty object, since the request names no session.
  EXPECT_EQ(native->params_of("cancel_scroll_capture"), (std::vector<nlohmann::json>{nlohmann::json::object()}));
  EXPECT_TRUE(notices().empty());
  EXPECT_TRUE(routes().empty());
}

TEST_F(ScreenshotActions, ScrollFailuresReachTheUser) {
  // This is an InvalidState error, which is silent for pause and stop; for the scrolling capture
  // it has to be shown, with the native message unchanged.
  native->answer("finish_scroll_capture",
                 std::unexpected(AppError::make(AppErrorCode::InvalidState,
                                                "Nothing was captured \u2014 scroll while the capture is running")));
  native->answer("cancel_scroll_capture", std::unexpected(AppError::internal("No session.")));
  run(Action::ScrollDone);
  run(Action::ScrollCancel);
  EXPECT_EQ(notices(), (Notices{{"kovane capture", "Nothing was captured \u2014 scroll while the capture is running"},
                                {"kovane capture", "No session."}}));
  // A failed finish must leave neither a library entry nor a preview.
  EXPECT_TRUE(stored_ids().empty());
  EXPECT_TRUE(native->params_of("show_capture_preview").empty());
}

}  // namespace
}  // namespace kovane::actions
