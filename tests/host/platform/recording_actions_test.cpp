// The recording actions of the tray, the shortcuts, the dock and the recording toolbar, through the
// recorder's own operations: a scripted capture engine, the real library and files.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "host/core/test_core.h"
#include "host/recorder/capture_double.h"
#include "host/settings/settings_fixture.h"
#include "platform/action_steps.h"
#include "platform/actions.h"
#include "recorder/recorder.h"

namespace kovane::actions {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using recorder::CaptureSource;
using recorder::RecorderState;

// Each case edits a fresh copy of the default settings, derives a config from it and checks only
// the fields that its rule touches.
TEST(QuickRecordConfig, TakesTheSavedSettingsAndWhatThisComputerCanRecord) {
  struct Case {
    const char* name;
    std::function<void(settings::Settings&)> settings;
    bool system_audio_supported;
    std::function<void(const recorder::RecordingConfig&)> check;
  };
  const Case cases[] = {
      {"system sound asked for where it cannot be recorded",
       [](settings::Settings& s) { s.recording.system_audio = s.recording.microphone = true; }, false,
       [](const recorder::RecordingConfig& c) {
         // Both sounds were asked for, but only the unsupported one is dropped. The microphone
         // must not go with it.
         EXPECT_FALSE(c.system_audio);
         EXPECT_TRUE(c.microphone);
       }},
      {"smooth cursor with a cursor track",
       [](settings::Settings& s) {
         s.recording.smooth_cursor = s.recording.cursor_track = s.recording.show_cursor = true;
       },
       true,
       [](const recorder::RecordingConfig& c) {
         // The three cursor settings depend on each other. With smoothing and a track both on,
         // show_cursor comes out false although the settings have it true.
         EXPECT_TRUE(c.smooth_cursor);
         EXPECT_FALSE(c.show_cursor);
         EXPECT_TRUE(c.cursor_track);
       }},
      {"smooth cursor without a cursor track",
       [](settings::Settings& s) {
         s.recording.smooth_cursor = s.recording.show_cursor = true;
         s.recording.cursor_track = false;
       },
       true,
       [](const recorder::RecordingConfig& c) {
         // Smoothing needs the track. Without one it is turned off and the plain cursor stays, so
         // the recording does not end up with no cursor at all.
         EXPECT_FALSE(c.smooth_cursor);
         EXPECT_TRUE(c.show_cursor);
       }},
      {"every effect off, the camera off",
       [](settings::Settings& s) {
         s.effects = settings::EffectsSettings{};
         s.camera.enabled = false;
       },
       true,
       [](const recorder::RecordingConfig& c) {
         // With nothing turned on, both are absent from the config, not present with every switch
         // off. Code that reads them must check before it dereferences.
         EXPECT_FALSE(c.effects);
         EXPECT_FALSE(c.camera);
       }},
      {"key labels and the camera on",
       [](settings::Settings& s) {
         s.effects.keystrokes = true;
         s.camera.enabled = true;
         s.camera.mirror = false;
       },
       true,
       [](const recorder::RecordingConfig& c) {
         // One effect is enough for the effects to be present. The two ASSERTs guard the
         // dereferences after them and, on failure, leave only this lambda.
         ASSERT_TRUE(c.effects);
         EXPECT_TRUE(c.effects->keystrokes);
         ASSERT_TRUE(c.camera);
         EXPECT_FALSE(c.camera->mirror);
         EXPECT_FALSE(c.title);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so an edit made by one case cannot reach the next.
    settings::Settings settings = settings::default_settings();
    c.settings(settings);
    native::SystemInfo system;
    system.supports_system_audio = c.system_audio_supported;
    system.supports_microphone_capture = true;
    const auto config = detail::quick_record_config(CaptureSource::display(4), settings, system);
    // The source goes through unchanged whatever the settings are, so it is checked here for every
    // case.
    EXPECT_EQ(config.source, CaptureSource::display(4));
    c.check(config);
  }
}

// A recorder on a real library with a scripted engine: a granted 1920×1080 display under the
// pointer and plenty of free space.
class RecordingActions : public ::testing::Test {
 protected:
  RecordingActions() {
    t.core->native = engine;
    native::SystemInfo info;
    info.supports_screen_capture_kit = info.supports_system_audio = info.supports_microphone_capture = true;
    // The support flags are set directly in the shared copy, so no test has to script a system
    // information answer first.
    t.core->system->set(info);
    t.edit_settings([&](settings::Settings& s) {
      s.storage.recordings_dir = (home.home() / "Recordings").string();
      s.recording.hide_app_while_recording = false;
    });
    fs::create_directories(t.core->paths.cursor_tracks_dir);
    fs::create_directories(t.core->paths.keystroke_tracks_dir);
    engine->script_one_display();
    engine->answer("display_at_pointer", json{{"display_id", 1}});
    // A fixed 100 GB, so the outcome does not depend on the free space of the machine running the
    // tests.
    t.core->recorder->free_space_probe = []() -> AppResult<std::uint64_t> { return 100'000'000'000; };
  }
  ~RecordingActions() override {
    // Some tests end with a recording still running, such as the area and microphone ones. Its
    // disk guard is aborted here, while the core, the engine and the folders still exist.
    t.core->recorder->with_session([](recorder::Session& s) {
      if (s.disk_guard) s.disk_guard->abort();
    });
  }

  // Blocks until the action has finished, so a test can read the state and the engine's calls on
  // the next line.
  AppStatus perform(Action action) { return runtime::block_on(perform_action(t.core, action)); }
  RecorderState state() { return recorder_snapshot(*t.core).state; }
  // Returns a copy taken under the host's mutex, so the checks need no lock of their own.
  std::vector<std::optional<std::string>> routes() {
    std::lock_guard lock(t.host->mutex);
    return t.host->navigations;
  }

  // The settings' own checks want the recordings folder inside the home folder.
  testing::TempHome home;
  // Declared after home, so it is destroyed first: the recordings folder in its settings lies
  // inside that home folder.
  testing::TestCore t;
  std::shared_ptr<testing::CaptureDouble> engine = std::make_shared<testing::CaptureDouble>();
};

TEST_F(RecordingActions, AShortcutStartsPausesAndStopsARecordingThatOpensInTheWindow) {
  ASSERT_TRUE(perform(Action::ToggleRecording));
  EXPECT_EQ(state(), RecorderState::Recording);
  // Display 1 is the one scripted as being under the pointer. at(0) throws if no capture was
  // started, which fails the test instead of reading past the end.
  const json started = engine->calls_of("start_capture").at(0).params;
  EXPECT_EQ(started["source"], (json{{"type", "display"}, {"display_id", 1}}));

  // One action does both: it pauses a running recording and resumes a paused one.
  ASSERT_TRUE(perform(Action::PauseResume));
  EXPECT_EQ(state(), RecorderState::Paused);
  ASSERT_TRUE(perform(Action::PauseResume));
  EXPECT_EQ(state(), RecorderState::Recording);
  // A second start while one runs does nothing.
  ASSERT_TRUE(perform(Action::QuickRecord));
  // The count covers the whole test, so 1 is the start made by ToggleRecording and QuickRecord
  // added none.
  EXPECT_EQ(engine->calls_of("start_capture").size(), 1u);

  ASSERT_TRUE(perform(Action::Stop));
  // Back to Idle, not Completed: stopping through the action also acknowledges the finished
  // recording, and the route takes over showing it.
  EXPECT_EQ(state(), RecorderState::Idle);
  const auto navigated = routes();
  ASSERT_EQ(navigated.size(), 1u);
  ASSERT_TRUE(navigated[0]);
  EXPECT_TRUE(navigated[0]->starts_with("/recordings/"));
  EXPECT_TRUE(navigated[0]->ends_with("?completed=1"));
  // Both the prefix "/recordings/" and the suffix "?completed=1" are 12 characters long. A route
  // "/recordings/ab?completed=1" has 26, so substr(12, 2) leaves "ab". The checks on both ends
  // come first, since the arithmetic relies on them.
  const std::string id = navigated[0]->substr(12, navigated[0]->size() - 12 - 12);
  auto recording = database::recording_by_id(*t.core->db, id);
  ASSERT_TRUE(recording) << recording.error().display();
  EXPECT_TRUE(recording->file_exists);

  // Stopped again with nothing running: the recorder refuses, and that is no news.
  auto again = perform(Action::Stop);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, AppErrorCode::InvalidState);
}

TEST_F(RecordingActions, RecordAreaRecordsTheSelectedAreaOrNothingWhenDismissed) {
  // Dismissing the selection is a choice, not a failure: the Cancelled error of the engine becomes
  // a success of the action, and no capture starts.
  engine->answer("select_area", std::unexpected(AppError::make(AppErrorCode::Cancelled, "Cancelled.")));
  ASSERT_TRUE(perform(Action::RecordArea));
  EXPECT_EQ(state(), RecorderState::Idle);
  EXPECT_TRUE(engine->calls_of("start_capture").empty());
  EXPECT_EQ(engine->calls_of("select_area").at(0).params, (json{{"aspect_ratio", "free"}}));

  // This answer replaces the cancelled one. As the first attempt started nothing, the capture at
  // index 0 below belongs to this attempt.
  engine->answer("select_area", json{{"display_id", 1},
                                     {"rect", {{"x", 10.0}, {"y", 20.0}, {"width", 640.0}, {"height", 360.0}}},
                                     {"action", "capture"}});
  ASSERT_TRUE(perform(Action::RecordArea));
  EXPECT_EQ(state(), RecorderState::Recording);
  EXPECT_EQ(engine->calls_of("start_capture").at(0).params["source"]["type"], "area");
  EXPECT_EQ(engine->calls_of("start_capture").at(0).params["source"]["rect"]["width"], 640.0);
}

TEST_F(RecordingActions, QuitWhileRecordingFinishesTheRecordingFirst) {
  ASSERT_TRUE(perform(Action::QuickRecord));
  // Paused first, so that quitting is shown to finish a recording that is not actively running as
  // well.
  ASSERT_TRUE(perform(Action::Pause));
  ASSERT_TRUE(perform(Action::Quit));
  EXPECT_EQ(t.host->quits, 1);
  const auto snapshot = recorder_snapshot(*t.core);
  EXPECT_EQ(snapshot.state, RecorderState::Completed);  // not acknowledged: the program is going
  ASSERT_TRUE(snapshot.completed_recording_id);
  // The id must also be found in the library, which shows that the recording was saved and not
  // just marked as completed.
  EXPECT_TRUE(database::recording_by_id(*t.core->db, *snapshot.completed_recording_id));
  // Unlike Stop, quitting opens no route.
  EXPECT_TRUE(routes().empty());
}

TEST_F(RecordingActions, TheMicrophoneSwitchMutesARunningRecording) {
  ASSERT_TRUE(perform(Action::QuickRecord));
  // Muting only means something when the microphone is being recorded, so the test first makes
  // sure that the default settings turned it on.
  ASSERT_TRUE(recorder_snapshot(*t.core).microphone_enabled);
  ASSERT_TRUE(perform(Action::ToggleMicrophone));
  EXPECT_EQ(engine->calls_of("set_microphone_muted").at(0).params, (json{{"muted", true}}));
  EXPECT_TRUE(recorder_snapshot(*t.core).microphone_muted);
}

TEST_F(RecordingActions, TheWebcamSwitchIsTheNextRecordingsChoiceWhenNoneRuns) {
  engine->answer("request_permission", json{{"status", "granted"}});
  // The two toggles below rely on starting from off.
  ASSERT_FALSE(settings::settings_snapshot(*t.core).camera.enabled);
  ASSERT_TRUE(perform(Action::ToggleCamera));
  EXPECT_TRUE(settings::settings_snapshot(*t.core).camera.enabled);
  ASSERT_EQ(engine->calls_of("request_permission").size(), 1u);
  ASSERT_TRUE(perform(Action::ToggleCamera));
  EXPECT_FALSE(settings::settings_snapshot(*t.core).camera.enabled);
  // Still one request: turning the camera on asks for permission, turning it off does not.
  EXPECT_EQ(engine->calls_of("request_permission").size(), 1u);
  // Held to the end of the test, so nothing that performs another action may be added below it.
  std::lock_guard lock(t.host->mutex);
  EXPECT_EQ(t.host->notifications,
            (std::vector<std::pair<std::string, std::string>>{
                {"Webcam overlay", "On \u2014 your next recording will include the webcam."},
                {"Webcam overlay", "Off \u2014 your next recording won't include the webcam."}}));
}

}  // namespace
}  // namespace kovane::actions
