// A recording from start to the library against a scripted capture engine, with the real
// library database, files and settings: the order of states, the files kept, the journal, the
// refusals and the faults each step must survive.

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "database/recording.h"
#include "host/core/test_core.h"
#include "host/recorder/capture_double.h"
#include "host/settings/settings_fixture.h"
#include "recorder/finish.h"
#include "recorder/live.h"
#include "recorder/prepare.h"
#include "recorder/recorder.h"
#include "recorder/session_end.h"
#include "recorder/start.h"
#include "recorder/stop.h"
#include "recorder/storage.h"
#include "storage/byte_text.h"
#include "support/pace.h"

namespace kovane::recorder {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A recorder on a real library, with a scripted engine, granted permissions, one 1920×1080
// display, a window and plenty of free space.
class Bench {
 public:
  // The members are already built when this body runs, so it only wires them together: the core
  // gets the engine, the settings and the free-space probe that the tests script afterwards.
  Bench() {
    // The core and the bench share one engine object, so answers and hooks a test sets later reach
    // the recorder, and the calls the recorder makes can be read back through `engine`.
    t.core->native = engine;
    native::SystemInfo info;
    info.supports_screen_capture_kit = info.supports_system_audio = info.supports_microphone_capture = true;
    info.supports_hevc = true;
    t.core->system->set(info);
    t.edit_settings([&](settings::Settings& s) {
      s.storage.recordings_dir = recordings.string();
      // A fixed prefix lets a test check the title made from the template without knowing today's
      // date.
      s.storage.file_name_template = "Take {date}";
      s.recording.hide_app_while_recording = false;
    });
    // These folders are where finished tracks are moved to; one test below swaps the cursor folder
    // for a plain file to make that move fail.
    fs::create_directories(t.core->paths.cursor_tracks_dir);
    fs::create_directories(t.core->paths.keystroke_tracks_dir);
    engine->script_one_display();
    // The value is read afresh at each call, so assigning `free_bytes` while a recording runs
    // changes what the next disk check sees. The lambda holds `this`, which ties the probe to the
    // life of the bench.
    t.core->recorder->free_space_probe = [this]() -> AppResult<std::uint64_t> { return free_bytes.load(); };
  }

  // Both sounds are on and the rest stays at its defaults, so each test states only what it
  // changes. At 1920×1080 and 30 frames a second the default bit rate comes to 6,220,800 bits per
  // second, checked in the first test.
  RecordingConfig display_config() {
    RecordingConfig config;
    config.source = CaptureSource::display(1);
    config.system_audio = config.microphone = true;
    return config;
  }

  // Blocks the calling thread until the start has succeeded or been refused, so the caller may
  // look at the journal and the engine's calls straight away.
  AppResult<RecorderSnapshot> start_with(RecordingConfig config) {
    return runtime::block_on(start(t.core, std::move(config)));
  }

  // Collects the states in the order they were emitted, repeats included: a pause and a resume
  // show as "paused" followed by a second "recording".
  std::vector<std::string> states_emitted() {
    std::vector<std::string> out;
    for (const auto& e : t.host->events_named("recorder://state")) out.push_back(e.payload["state"]);
    return out;
  }

  // Joins state, error and recording id with bars. COALESCE is needed because joining with a NULL
  // in SQLite gives NULL for the whole text; with it, a running session reads "recording||" and a
  // finished one "completed||" and its id.
  std::string journal(const std::string& id) {
    return t.core->db->with([&](database::Connection& c) {
      auto stmt = c.prepare(
          "SELECT state || '|' || COALESCE(error, '') || '|' || COALESCE(recording_id, '') FROM recording_sessions "
          "WHERE id = ?1");
      (void)stmt->bind(1, id);
      // A failed step and an empty result both give "<no row>", so a test comparing the text fails
      // readably in either case.
      auto row = stmt->step();
      return row && *row ? stmt->column_text(0) : std::string("<no row>");
    });
  }

  // The text goes into the SELECT as it is, so a caller can pass an expression such as "state ||
  // '|' || error" as well as a column name. There is no WHERE, so the answer is meaningful only
  // while the journal holds a single session.
  std::string journal_column(const std::string& column) {
    return t.core->db->with([&](database::Connection& c) {
      auto stmt = c.prepare("SELECT " + column + " FROM recording_sessions");
      auto row = stmt->step();
      return row && *row ? stmt->column_text(0) : std::string("<no row>");
    });
  }

  // A recording left running must not tick into a bench that is gone.
  ~Bench() {
    // A destructor's body runs before the members are destroyed, so the probe's `this` and
    // `free_bytes` still exist when the guard is told to stop.
    t.core->recorder->with_session([](Session& s) {
      if (s.disk_guard) s.disk_guard->abort();
    });
  }

  // Gives the parameters of the first start. `at` throws when the capture was never started, so
  // the test fails there instead of reading past the end.
  json start_params() { return engine->calls_of("start_capture").at(0).params; }

  // The settings' own checks want the recordings folder inside the home folder.
  testing::TempHome home;
  // Built from `home`, so it must stay declared after it: members are initialised in the order
  // they are declared.
  fs::path recordings = home.home() / "Recordings";
  // Declared after `home`, so the core is destroyed while the temporary home folder still exists.
  testing::TestCore t;
  std::shared_ptr<testing::CaptureDouble> engine = std::make_shared<testing::CaptureDouble>();
  // Far above what the start check and the disk guard ask for, so space plays no part until a test
  // lowers it.
  std::atomic<std::uint64_t> free_bytes = 100'000'000'000;  // read by the disk guard's ticks
};

// Inheriting the bench lets a test use its members directly. Tests that loop over cases build a
// `Bench` of their own for each one, so that no session, file or scripted answer passes from one
// case to the next.
class RecordingFlow : public ::testing::Test, public Bench {};

// Follows one session through its whole life and checks each place that records it: the state
// events, the journal, the engine's calls, the library row, the files and the notification.
TEST_F(RecordingFlow, ARecordingWithAPauseLandsInTheLibrary) {
  // The written file, as a probe of it reads: a frame rate below the one it was made at (frames
  // dropped).
  engine->answer("probe_media", json{{"duration_seconds", 3.2},
                                     {"width", 1920},
                                     {"height", 1080},
                                     {"fps", 29.4},
                                     {"codec", "h264"},
                                     {"file_size", 4096},
                                     {"has_audio", true}});
  RecordingConfig config = display_config();
  config.cursor_track = false;  // the settings decide: they keep the track
  // This wish is overruled too: the stored recording is expected below to have its cursor drawn.
  config.show_cursor = false;
  auto started = start_with(config);
  ASSERT_TRUE(started) << started.error().display();
  EXPECT_EQ(started->state, RecorderState::Recording);
  ASSERT_TRUE(started->session_id);
  const std::string session = *started->session_id;
  // The journal row exists while the capture runs, with neither an error nor a recording id yet.
  EXPECT_EQ(journal(session), "recording||");
  // The journal keeps the configuration as it was resolved against the settings, not as it was
  // passed in, hence true where the request said false.
  EXPECT_NE(journal_column("config_json").find(R"("cursor_track":true)"), std::string::npos);

  const json params = start_params();
  EXPECT_EQ(params["video"]["width"], 1920);
  // A tenth of a bit for each pixel of each frame: 1920 × 1080 × 30 = 62,208,000, divided by 10
  // gives 6,220,800 bits per second.
  EXPECT_EQ(params["video"]["bitrate"], 1920 * 1080 * 30 / 10);
  EXPECT_EQ(params["toolbar"], (json{{"show", false}, {"compact", false}}));
  EXPECT_TRUE(params.contains("cursor_track_path"));
  EXPECT_FALSE(params.contains("hide_menu_bar"));

  ASSERT_TRUE(runtime::block_on(set_paused(t.core, RecorderEvent::Pause)));
  // The journal follows the pause at once, so the row on disk agrees with the recorder between
  // start and stop.
  EXPECT_EQ(journal(session), "paused||");
  ASSERT_TRUE(runtime::block_on(set_paused(t.core, RecorderEvent::Resume)));

  auto stopped = runtime::block_on(stop(t.core));
  ASSERT_TRUE(stopped) << stopped.error().display();
  EXPECT_EQ(stopped->state, RecorderState::Completed);
  ASSERT_TRUE(stopped->completed_recording_id);
  EXPECT_EQ(stopped->elapsed_seconds, 3.2);
  EXPECT_EQ(states_emitted(), (std::vector<std::string>{"preparing", "recording", "paused", "recording", "stopping",
                                                        "finalizing", "processing", "completed"}));

  auto recording = database::recording_by_id(*t.core->db, *stopped->completed_recording_id);
  ASSERT_TRUE(recording) << recording.error().display();
  EXPECT_EQ(fs::path(recording->file_path).parent_path(), recordings);
  EXPECT_EQ(fs::path(recording->file_path).extension(), ".mp4");
  // "20" is the beginning of the year that {date} puts in, which keeps the check independent of
  // the day it runs.
  EXPECT_TRUE(recording->title.starts_with("Take 20"));
  EXPECT_TRUE(recording->file_exists);
  EXPECT_EQ(recording->status, database::RecordingStatus::Completed);
  // The rate and bit rate the recording was made with, which exports keep to; its length as the
  // file has it.
  EXPECT_DOUBLE_EQ(recording->fps, 30.0);
  // The same 6,220,800 that was sent to the engine at the start; the scripted probe answer carries
  // no bit rate at all.
  EXPECT_EQ(recording->bitrate, 1920u * 1080 * 30 / 10);
  EXPECT_DOUBLE_EQ(recording->duration, 3.2);
  EXPECT_TRUE(recording->audio_enabled && recording->microphone_enabled);
  // The track leaves the session folder, where it is called cursor.jsonl, and takes the session id
  // as its name, so tracks of different sessions can share one folder.
  EXPECT_EQ(recording->cursor_track_path, (t.core->paths.cursor_tracks_dir / (session + ".jsonl")).string());
  EXPECT_TRUE(recording->cursor_drawn);
  // The empty middle part means no error was noted; the last part links the session to its library
  // row.
  EXPECT_EQ(journal(session), "completed||" + recording->id);
  // Once the video and the track have been moved out, nothing in the session folder is needed any
  // more and it is removed.
  EXPECT_FALSE(fs::exists(t.core->paths.sessions_dir / session));

  EXPECT_EQ(t.host->events_named("library://changed").size(), 1u);
  ASSERT_EQ(t.host->notifications.size(), 1u);
  EXPECT_EQ(t.host->notifications[0].first, "Recording completed.");
  // The 3.2 seconds are shown as whole seconds, 00:00:03.
  EXPECT_EQ(t.host->notifications[0].second, recording->title + " · 00:00:03");
  // Its sounds were mixed while recording; the merge pass only looks at the library file.
  ASSERT_EQ(engine->calls_of("merge_audio_tracks").size(), 1u);
  EXPECT_EQ(engine->calls_of("merge_audio_tracks")[0].params, (json{{"path", recording->file_path}}));
  const std::string stored = t.core->db->with([&](database::Connection& c) {
    auto stmt = c.prepare("SELECT config_json FROM recording_settings");
    (void)stmt->step();
    return stmt->column_text(0);
  });
  // The library keeps exactly the text the journal has, so the settings a recording was made with
  // outlive the session.
  EXPECT_EQ(stored, journal_column("config_json"));
}

// The length stored is the one the finished file's header gives (a capture cut short by a full
// disk holds less than the writer was sent), or the writer's own where the file tells none; a
// stop reads no more of the file than that.
TEST_F(RecordingFlow, TheStoredLengthIsTheFinishedFiles) {
  // `header` can hold an answer or an error, so one table covers a good file, a failed probe and
  // replies that carry no usable length.
  struct Case {
    const char* name;
    AppResult<json> header;
    double stored;
  };
  // A length of 0.0 counts as no length, and a reply under another key counts as unreadable. Both
  // fall back to the writer's 3.2 seconds, and neither makes the stop fail.
  const Case cases[] = {
      {"the header's length", json{{"duration_seconds", 2.9}}, 2.9},
      {"an unreadable header", std::unexpected(AppError{AppErrorCode::Io, "The media file could not be read: x"}), 3.2},
      {"a header without a length", json{{"duration_seconds", 0.0}}, 3.2},
      {"an answer that does not read", json{{"seconds", 2.9}}, 3.2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench flow;
    flow.engine->answer("probe_duration", c.header);
    ASSERT_TRUE(flow.start_with(flow.display_config()));
    auto stopped = runtime::block_on(stop(flow.t.core));
    ASSERT_TRUE(stopped) << stopped.error().display();
    auto recording = database::recording_by_id(*flow.t.core->db, *stopped->completed_recording_id);
    ASSERT_TRUE(recording);
    EXPECT_DOUBLE_EQ(recording->duration, c.stored);
    // The snapshot gives the stored length as well, so what the user sees at the end agrees with
    // the library.
    EXPECT_DOUBLE_EQ(stopped->elapsed_seconds, c.stored);
    const auto probes = flow.engine->calls_of("probe_duration");
    ASSERT_EQ(probes.size(), 1u);
    // Finding the folder at position 0 means the path begins with it: the header is read while the
    // file still lies in the session folder, before it moves to the recordings.
    EXPECT_EQ(probes[0].params["path"].get<std::string>().find(flow.t.core->paths.sessions_dir.string()), 0u);
    // The fuller probe is kept for stops that the engine itself cannot answer; an ordinary stop
    // must not pay for it.
    EXPECT_TRUE(flow.engine->calls_of("probe_media").empty());
  }
}

TEST_F(RecordingFlow, TheStartParametersFollowTheSourceKind) {
  t.edit_settings([](settings::Settings& s) {
    s.recording.hide_menu_bar = s.recording.hide_desktop_icons = true;
    s.camera.separate_track = true;
  });
  struct Case {
    const char* name;
    std::function<void(RecordingConfig&)> change;
    bool menu_bar;
    bool icons;
    // Empty means that no separate camera track is asked for, and the `camera_track` parameter
    // must then be absent.
    std::optional<std::string> screen_file;
    bool effects;
    bool keystrokes;
  };
  // A window recording leaves the menu bar and the desktop icons alone even with both settings on,
  // while display and area recordings hide them.
  const Case cases[] = {
      {"window with a separate camera in MOV",
       [](RecordingConfig& c) {
         c.source = CaptureSource::window(7);
         c.container = ContainerFormat::Mov;
         c.camera = CameraOverlayConfig{};
       },
       false, false, "screen.mov", false, false},
      {"area",
       [](RecordingConfig& c) {
         c.source = CaptureSource::area(1, {0, 0, 640, 360});
       },
       true, true, std::nullopt, false, false},
      {"labels of every key alone draw nothing",
       [](RecordingConfig& c) { c.effects = EffectsConfig{.keystrokes_all_keys = true}; }, true, true, std::nullopt,
       false, false},
      {"keystrokes", [](RecordingConfig& c) { c.effects = EffectsConfig{.keystrokes = true}; }, true, true,
       std::nullopt, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench flow;  // a fresh recorder and engine each time
    // Both hiding settings are on in every case, so a difference in the parameters comes from the
    // source and not from the settings.
    flow.t.edit_settings(
        [](settings::Settings& s) { s.recording.hide_menu_bar = s.recording.hide_desktop_icons = true; });
    RecordingConfig config = flow.display_config();
    c.change(config);
    ASSERT_TRUE(flow.start_with(config));
    const json params = flow.start_params();
    EXPECT_EQ(params.contains("hide_menu_bar"), c.menu_bar);
    // The icons are hidden by a call of their own, whereas the menu bar is a parameter of the
    // start, so the two are checked in different places.
    EXPECT_EQ(flow.engine->calls_of("set_desktop_icons_hidden").size(), c.icons ? 1u : 0u);
    if (c.screen_file) {
      ASSERT_TRUE(params.contains("camera_track"));
      EXPECT_EQ(fs::path(params["camera_track"]["screen_path"].get<std::string>()).filename(), *c.screen_file);
      // The camera file stays an MP4 even when the recording's container is MOV; only the screen
      // file follows the container.
      EXPECT_EQ(fs::path(params["camera_track"]["camera_path"].get<std::string>()).filename(), "camera.mp4");
    } else {
      EXPECT_FALSE(params.contains("camera_track"));
    }
    EXPECT_EQ(params.contains("effects"), c.effects);
    // The keystroke track is asked for only along with drawn keystrokes: the option to label every
    // key, set alone, brings neither effects nor a track.
    EXPECT_EQ(params.contains("keystroke_track_path"), c.keystrokes);
  }
}

// Readying a recording while its countdown runs asks the engine for the sounds the start will
// record, only those the user let it hear, and changes nothing of the recorder.
TEST_F(RecordingFlow, ReadyingAsksForTheSoundsTheStartWillRecord) {
  struct Case {
    const char* name;
    std::function<void(RecordingConfig&)> change;
    bool microphoneGranted;
    std::optional<json> asked;  // none: nothing is asked for
  };
  // The microphone id is sent even when none was chosen, as an explicit null. A refused microphone
  // turns only its own flag off, and the system sound is still readied.
  const Case cases[] = {
      {"both sounds of a display", [](RecordingConfig&) {}, true,
       json{{"system_audio", true}, {"microphone", true}, {"microphone_id", nullptr}}},
      {"a chosen microphone", [](RecordingConfig& c) { c.microphone_id = "desk"; }, true,
       json{{"system_audio", true}, {"microphone", true}, {"microphone_id", "desk"}}},
      {"a microphone the user did not allow", [](RecordingConfig&) {}, false,
       json{{"system_audio", true}, {"microphone", false}, {"microphone_id", nullptr}}},
      // A device's own sound stands in for the system sound.
      {"a capture device", [](RecordingConfig& c) { c.source = CaptureSource::device("dev"); }, true,
       json{{"system_audio", false}, {"microphone", true}, {"microphone_id", nullptr}}},
      {"no sound", [](RecordingConfig& c) { c.system_audio = c.microphone = false; }, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench flow;
    auto permissions = testing::granted_permissions();
    if (!c.microphoneGranted) permissions["microphone"] = "denied";
    // Must be scripted before `prepare`, which decides from these permissions what it may ask for.
    flow.engine->answer("check_permissions", permissions);
    RecordingConfig config = flow.display_config();
    c.change(config);
    ASSERT_TRUE(runtime::block_on(prepare(flow.t.core, config)));
    const auto asked = flow.engine->calls_of("prepare_sound");
    if (c.asked) {
      ASSERT_EQ(asked.size(), 1u);
      // Compares the whole object, so an extra or a missing key fails the test as much as a wrong
      // value does.
      EXPECT_EQ(asked[0].params, *c.asked);
    } else {
      EXPECT_TRUE(asked.empty());
    }
    EXPECT_TRUE(flow.engine->calls_of("start_capture").empty());
    EXPECT_TRUE(flow.states_emitted().empty());
    EXPECT_EQ(recorder_snapshot(*flow.t.core).state, RecorderState::Idle);
  }
}

// Refusals come at two depths. A bad configuration or a busy recorder is turned away before any
// state changes; permission and disk checks run in the preparing state and bring the recorder back
// to idle.
TEST_F(RecordingFlow, RefusalsBeforeTheCaptureLeaveNothingRunning) {
  struct Case {
    const char* name;
    std::function<void(Bench&, RecordingConfig&)> setup;
    AppErrorCode code;
    // A string rather than a literal, because one message is put together at run time from the
    // recorder's own estimate.
    std::string message;
    bool emitted;  // the recorder went through preparing
  };
  // The floor case has 536,870,911 bytes, one below 512 MiB. Messages count in decimal units,
  // which is why they call it 537 MB.
  const Case cases[] = {
      {"bad configuration", [](Bench&, RecordingConfig& c) { c.fps = 25; }, AppErrorCode::InvalidRequest,
       "Frame rate must be 24, 30, or 60 FPS.", false},
      {"already paused", [](Bench& f, RecordingConfig&) { f.t.start_session("S", RecorderState::Paused); },
       AppErrorCode::InvalidState, "Can't start a recording while the recorder is paused.", false},
      {"screen permission",
       [](Bench& f, RecordingConfig&) {
         json statuses = testing::granted_permissions();
         // A permission the user has not decided on yet is refused just like a denied one.
         statuses["screen_recording"] = "not_determined";
         f.engine->answer("check_permissions", statuses);
       },
       AppErrorCode::ScreenPermissionDenied,
       "kovane capture needs Screen Recording permission. Enable it by signing in to an X11 session, which needs "
       "nothing more to record the screen.",
       true},
      {"below the floor", [](Bench& f, RecordingConfig&) { f.free_bytes = 536'870'911; }, AppErrorCode::DiskSpaceLow,
       "Only 537 MB is free — not enough to record safely at these settings (about " +
           storage::format_bytes(storage_estimate(RecordingConfig{.system_audio = true, .microphone = true}, 1920, 1080)
                                     .bytes_per_minute) +
           " per minute). Free up space or lower the resolution.",
       true},
      {"less than two minutes",
       [](Bench& f, RecordingConfig& c) {
         c.bitrate_kbps = 200'000;  // about 1.55 GB a minute
         // At about 1.55 GB a minute, two minutes need about 3.1 GB, so 3.0 GB is refused. The
         // picture alone, 200,000 kbit/s ÷ 8 × 60 s, would take exactly 3.0 GB in that time.
         f.free_bytes = 3'000'000'000;
       },
       AppErrorCode::DiskSpaceLow,
       "Only 3.0 GB is free — not enough to record safely at these settings (about 1.5 GB per minute). Free up space "
       "or lower the resolution.",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench flow;
    RecordingConfig config = flow.display_config();
    c.setup(flow, config);
    // Read after the setup, which may itself have put the recorder into another state, such as
    // paused.
    const auto before = recorder_snapshot(*flow.t.core).state;
    auto started = flow.start_with(config);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, c.code);
    EXPECT_EQ(started.error().message, c.message);
    EXPECT_TRUE(flow.engine->calls_of("start_capture").empty());
    // A refused start leaves no journal row, so there is no session that would later look as if it
    // needed recovery.
    EXPECT_EQ(flow.journal_column("id"), "<no row>");
    if (c.emitted) {
      EXPECT_EQ(flow.states_emitted(), (std::vector<std::string>{"preparing", "idle"}));
      EXPECT_EQ(recorder_snapshot(*flow.t.core).state, RecorderState::Idle);
    } else {
      EXPECT_TRUE(flow.states_emitted().empty());
      EXPECT_EQ(recorder_snapshot(*flow.t.core).state, before);
    }
  }
}

// Two starts at once: one records, the other is told the recorder is busy and starts nothing.
TEST_F(RecordingFlow, OfTwoStartsAtOnceOneWins) {
  const RecordingConfig config = display_config();
  // Each thread writes only its own result, and both are read only after the joins, so the results
  // themselves need no lock.
  std::optional<AppResult<RecorderSnapshot>> first, second;
  std::thread one([&] { first = start_with(config); });
  std::thread two([&] { second = start_with(config); });
  one.join();
  two.join();
  // Exactly one of the two has a value: two successes fail here just as two refusals do.
  ASSERT_NE(first->has_value(), second->has_value());
  const AppResult<RecorderSnapshot>& refused = first->has_value() ? *second : *first;
  EXPECT_EQ(refused.error().code, AppErrorCode::InvalidState);
  // The message says "recording", not "preparing": the loser was judged only after the winner's
  // start had gone through.
  EXPECT_EQ(refused.error().message, "Can't start a recording while the recorder is recording.");
  EXPECT_EQ(engine->calls_of("start_capture").size(), 1u);
  EXPECT_EQ(recorder_snapshot(*t.core).state, RecorderState::Recording);
}

// Unlike the refusals above, this failure comes after the session was journalled, so the row stays
// and is marked failed.
TEST_F(RecordingFlow, AFailedEngineStartIsJournalledAndLeavesNoEmptyCapture) {
  engine->answer("start_capture", std::unexpected(AppError{AppErrorCode::CaptureInitializationFailed, "No frames."}));
  // With no file written the session has nothing worth recovering, so it ends as "failed" and its
  // folder goes. A capture with content would be kept as "interrupted".
  engine->write_files = false;
  auto started = start_with(display_config());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "No frames.");
  // The journal stores the name of the error code, while the message goes to the caller.
  EXPECT_EQ(journal_column("state || '|' || error"), "failed|CaptureInitializationFailed");
  EXPECT_TRUE(fs::is_empty(t.core->paths.sessions_dir));
  EXPECT_EQ(recorder_snapshot(*t.core).state, RecorderState::Idle);
}

// The engine answering after the recorder left preparing must not leave a capture running.
TEST_F(RecordingFlow, AnAnswerAfterPreparingStopsTheCapture) {
  // The hook runs inside the engine's start, so the state changes after the recorder began
  // preparing and before it gets its answer.
  engine->on_start = [this](const json&) {
    t.core->recorder->with_session([](Session& s) { s.state = RecorderState::Failed; });
  };
  engine->write_files = false;
  auto started = start_with(display_config());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "Can't begin capture while the recorder is failed.");
  // The engine did start, so the recorder has to stop it itself; returning the error alone would
  // leave the capture running with no owner.
  EXPECT_EQ(engine->calls_of("stop_capture").size(), 1u);
  EXPECT_EQ(journal_column("state"), "failed");
  // The recorder ends idle although the hook had set it to failed, so a new start is possible.
  EXPECT_EQ(recorder_snapshot(*t.core).state, RecorderState::Idle);
}

// When the engine says it has no session, the capture file is probed and decides the outcome. A
// reply lacking a needed field, or a failure of the encoder, fails the stop.
TEST_F(RecordingFlow, TheStopReadsTheEnginesAnswerOrTheFile) {
  struct Case {
    const char* name;
    AppResult<json> stop_answer;
    // Empty leaves the engine's usual answer to a probe in place.
    std::optional<AppResult<json>> probe_answer;
    RecorderState after;
    std::string error;
  };
  const json probe{{"duration_seconds", 2.0}, {"width", 1920},     {"height", 1080},    {"fps", 30.0},
                   {"codec", "h264"},         {"file_size", 4096}, {"has_audio", true}, {"playable", true}};
  const Case cases[] = {
      {"no session in the engine: the file counts",
       std::unexpected(AppError{AppErrorCode::InvalidState, "No capture session is active"}), probe,
       RecorderState::Completed, ""},
      {"no session and an unreadable file",
       std::unexpected(AppError{AppErrorCode::InvalidState, "No capture session is active"}),
       std::unexpected(AppError{AppErrorCode::Io, "The media file could not be read: broken"}), RecorderState::Failed,
       "The media file could not be read: broken"},
      {"a reply without its duration",
       json{{"output_path", "/x"}, {"width", 1}, {"height", 1}, {"fps", 30.0}, {"codec", "h264"}, {"file_size", 1}},
       std::nullopt, RecorderState::Failed, "The native capture layer returned unexpected data."},
      {"the encoder failed", std::unexpected(AppError{AppErrorCode::RecordingFailed, "Disk full."}), std::nullopt,
       RecorderState::Failed, "Disk full."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bench flow;
    ASSERT_TRUE(flow.start_with(flow.display_config()));
    flow.engine->answer("stop_capture", c.stop_answer);
    if (c.probe_answer) flow.engine->answer("probe_media", *c.probe_answer);
    auto stopped = runtime::block_on(stop(flow.t.core));
    // Checked before the branch below, because both outcomes name the state they must end in.
    EXPECT_EQ(recorder_snapshot(*flow.t.core).state, c.after);
    if (c.error.empty()) {
      ASSERT_TRUE(stopped) << stopped.error().display();
      continue;
    }
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().message, c.error);
    // The capture has content: kept for recovery, and the user told so.
    EXPECT_EQ(flow.journal_column("state"), "interrupted");
    ASSERT_EQ(flow.t.host->notifications.size(), 1u);
    EXPECT_EQ(flow.t.host->notifications[0].first, "Recording couldn't be finished");
  }
}

TEST_F(RecordingFlow, TitlesAndFileNamesComeFromTheConfigurationOrTheTemplate) {
  struct Case {
    const char* name;
    std::optional<std::string> title;
    ContainerFormat container;
    const char* file;  // name in the recordings folder
    const char* stored_title;
  };
  // The cases build on each other and must keep their order: the third finds Demo.mov from the
  // second already there and gets "Demo 2.mov". Only the file name takes the number; the title
  // stays "Demo".
  const Case cases[] = {
      {"separators replaced", "a/b:c", ContainerFormat::Mp4, "a-b-c.mp4", "a-b-c"},
      {"blanks trimmed", "  Demo  ", ContainerFormat::Mov, "Demo.mov", "Demo"},
      {"same title again", "Demo", ContainerFormat::Mov, "Demo 2.mov", "Demo"},
  };
  // One bench for all cases, unlike in the other tables, since the clash of names needs the
  // earlier files to be there.
  Bench flow;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConfig config = flow.display_config();
    config.title = c.title;
    config.container = c.container;
    // From the second case on, this also shows that a new recording can start straight from the
    // completed state.
    ASSERT_TRUE(flow.start_with(config));
    auto stopped = runtime::block_on(stop(flow.t.core));
    ASSERT_TRUE(stopped) << stopped.error().display();
    auto recording = database::recording_by_id(*flow.t.core->db, *stopped->completed_recording_id);
    ASSERT_TRUE(recording);
    EXPECT_EQ(fs::path(recording->file_path).filename(), c.file);
    EXPECT_EQ(recording->title, c.stored_title);
  }
}

TEST_F(RecordingFlow, AnInterruptedCaptureIsSavedAndTheUserToldWhy) {
  // Turns off only the notice for ordinary completions; the one about an interruption must still
  // reach the user.
  t.edit_settings([](settings::Settings& s) { s.notifications.recording_completed = false; });
  auto started = start_with(display_config());
  ASSERT_TRUE(started);
  const json probe{{"duration_seconds", 2.5}, {"width", 1920},     {"height", 1080},     {"fps", 30.0},
                   {"codec", "h264"},         {"file_size", 4096}, {"has_audio", false}, {"playable", true}};
  engine->answer("probe_media", probe);
  // Finishes the session directly with a reason, as when the capture ends by itself: `stop` is not
  // called, and the length and format come from probing the file.
  auto finished = runtime::block_on(finish_session(
      t.core, *started->session_id, *runtime::block_on(probe_capture(t.core)), "The display went away."));
  ASSERT_TRUE(finished) << finished.error().display();
  ASSERT_EQ(t.host->notifications.size(), 1u);
  EXPECT_EQ(t.host->notifications[0].first, "Recording stopped");
  // The reason passed in comes first, followed by what became of the recording.
  EXPECT_EQ(t.host->notifications[0].second, "The display went away. The recording was saved.");
}

// A row that committed but reads back wrong is still the user's recording.
TEST_F(RecordingFlow, AStoredRecordingThatCannotBeReadBackIsStillAnswered) {
  // The insert succeeds and the trigger then spoils the width, so storing works and only the
  // reading back goes wrong.
  t.sql(
      "CREATE TRIGGER spoil AFTER INSERT ON recordings BEGIN UPDATE recordings SET width = -1 WHERE id = NEW.id; END");
  ASSERT_TRUE(start_with(display_config()));
  auto stopped = runtime::block_on(stop(t.core));
  ASSERT_TRUE(stopped) << stopped.error().display();
  EXPECT_EQ(stopped->state, RecorderState::Completed);
  // The id has to be known without the row being read back, or the caller would lose track of a
  // recording that is stored.
  ASSERT_TRUE(stopped->completed_recording_id);
  EXPECT_EQ(journal_column("state"), "completed");
}

// A store that fails after the move must not strand the file in the recordings folder.
TEST_F(RecordingFlow, AFailedStoreMovesTheCaptureBackForRecovery) {
  // Every insert into the library is refused, while the journal, a table of its own, can still be
  // written.
  t.sql("CREATE TRIGGER refuse BEFORE INSERT ON recordings BEGIN SELECT RAISE(ABORT, 'no'); END");
  auto started = start_with(display_config());
  ASSERT_TRUE(started);
  const fs::path folder = t.core->paths.sessions_dir / *started->session_id;
  auto stopped = runtime::block_on(stop(t.core));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code, AppErrorCode::Database);
  // By the time the insert fails the video has already been moved here, so an empty folder shows
  // that the move was undone.
  EXPECT_TRUE(fs::is_empty(recordings));
  EXPECT_TRUE(fs::exists(folder / "capture.mp4"));
  // The cursor track returns under its session name as well, so the folder is complete again for
  // recovery.
  EXPECT_TRUE(fs::exists(folder / "cursor.jsonl"));
  EXPECT_EQ(journal_column("state"), "interrupted");
  EXPECT_EQ(recorder_snapshot(*t.core).state, RecorderState::Failed);
}

// The separate camera track goes back with the rest, and its folder among the kept tracks goes.
TEST_F(RecordingFlow, AFailedStoreGivesTheSessionFolderBackItsCameraPair) {
  t.sql("CREATE TRIGGER refuse BEFORE INSERT ON recordings BEGIN SELECT RAISE(ABORT, 'no'); END");
  RecordingConfig config = display_config();
  config.camera = CameraOverlayConfig{};
  auto started = start_with(config);
  ASSERT_TRUE(started) << started.error().display();
  const std::string session = *started->session_id;
  const fs::path folder = t.core->paths.sessions_dir / session;
  // The two files get different contents, so the checks at the end notice a pair that came back
  // swapped as well as one that is missing.
  std::ofstream(folder / "screen.mp4") << "screen";
  std::ofstream(folder / "camera.mp4") << "camera";
  // The finish learns of the camera pair from the engine's answer, so the paths must name the
  // files just written.
  engine->answer("stop_capture", json{{"output_path", (folder / "capture.mp4").string()},
                                      {"duration_seconds", 3.2},
                                      {"width", 1920},
                                      {"height", 1080},
                                      {"fps", 30.0},
                                      {"codec", "h264"},
                                      {"file_size", 4096},
                                      {"camera_track",
                                       {{"screen_path", (folder / "screen.mp4").string()},
                                        {"camera_path", (folder / "camera.mp4").string()},
                                        {"width", 1280},
                                        {"height", 720}}}});
  auto stopped = runtime::block_on(stop(t.core));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code, AppErrorCode::Database);
  EXPECT_EQ(testing::read_file(folder / "screen.mp4"), "screen");
  EXPECT_EQ(testing::read_file(folder / "camera.mp4"), "camera");
  EXPECT_TRUE(fs::exists(folder / "capture.mp4"));
  // The pair is kept in a folder named after the session; an empty one left behind would belong to
  // no recording.
  EXPECT_FALSE(fs::exists(t.core->paths.camera_tracks_dir / session));
  EXPECT_TRUE(fs::is_empty(recordings));
  EXPECT_EQ(journal_column("state"), "interrupted");
}

// A cursor track that cannot be moved is left where it is, never deleted.
TEST_F(RecordingFlow, ACursorTrackThatCannotBeKeptStaysInTheSessionFolder) {
  // A plain file takes the place of the folder, so nothing can be moved into it. The old folder
  // has to go first, and `remove` manages that because it is empty.
  fs::remove(t.core->paths.cursor_tracks_dir);
  t.tree.write("data/cursor-tracks", "a file where the folder should be");
  auto started = start_with(display_config());
  ASSERT_TRUE(started);
  auto stopped = runtime::block_on(stop(t.core));
  // A track that cannot be kept does not fail the recording; the row is just stored without a path
  // to it.
  ASSERT_TRUE(stopped) << stopped.error().display();
  auto recording = database::recording_by_id(*t.core->db, *stopped->completed_recording_id);
  ASSERT_TRUE(recording);
  EXPECT_FALSE(recording->cursor_track_path);
  // Here the session folder outlives a successful stop, because it still holds the only copy of
  // the track.
  EXPECT_EQ(testing::read_file(t.core->paths.sessions_dir / *started->session_id / "cursor.jsonl"), "{\"t\":0}\n");
}

TEST_F(RecordingFlow, TheDiskGuardWarnsOnceThenStopsTheRecording) {
  // Still enough to start: the picture takes 6,220,800 ÷ 8 × 60, about 47 MB a minute, so two
  // minutes fit easily and 1 GB is above the 512 MiB floor.
  free_bytes = 1'000'000'000;  // low: below 5 GiB
  auto started = start_with(display_config());
  ASSERT_TRUE(started);
  // The first tick is immediate.
  kovane::testing::wait_until([&] { return !t.host->events_named("storage://warning").empty(); },
                              std::chrono::seconds(2), std::chrono::milliseconds(10));
  auto warnings = t.host->events_named("storage://warning");
  // A low level is announced once and not again at each tick while the space stays low.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].payload["level"], "low");
  EXPECT_EQ(warnings[0].payload["message"], "Only 1.0 GB of disk space is left for this recording.");
  // Critical at the next tick; by the time the recording is stored, the disk is full.
  t.core->recorder->finish_checkpoint = [this](std::string_view step) {
    if (step == "stored") free_bytes = 0;
  };
  free_bytes = 100'000'000;
  kovane::testing::wait_until([&] { return recorder_snapshot(*t.core).state == RecorderState::Completed; },
                              std::chrono::seconds(8), std::chrono::milliseconds(10));
  EXPECT_EQ(recorder_snapshot(*t.core).state, RecorderState::Completed);
  // The automatic stop holds the recorder until its last notification is out.
  kovane::testing::wait_until([&] { return t.core->recorder->operation_lock().try_lock().has_value(); },
                              std::chrono::seconds(8), std::chrono::milliseconds(10));
  // Told once it has stopped: how long was kept, and the space as it is then.
  warnings = t.host->events_named("storage://warning");
  // The low warning from before plus one critical warning.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1].payload["level"], "critical");
  // The space is measured again after the store: 0, and not the 100,000,000 bytes that set off the
  // stop.
  EXPECT_EQ(warnings[1].payload["available_bytes"], 0);
  EXPECT_EQ(warnings[1].payload["message"],
            "Only 0 bytes of disk space is left. kovane capture stopped the recording after 00:00:03 to keep it safe.");
  // Low and critical, and no separate notice of completion: the critical one already says that the
  // recording was saved.
  ASSERT_EQ(t.host->notifications.size(), 2u);
  EXPECT_EQ(t.host->notifications[0].first, "Disk space is low");
  EXPECT_EQ(t.host->notifications[1],
            std::make_pair(std::string("Disk space is critically low"),
                           std::string("Only 0 bytes of disk space is left. kovane capture stopped the recording after "
                                       "00:00:03 to keep it safe. The recording was saved.")));
}

// The disk guard's stop whose end cannot be written either: one notice, once the session has
// failed, with the length the kept capture has and the space as it is then.
TEST_F(RecordingFlow, AStopForAFullDiskThatCannotBeFinishedSaysWhatWasKept) {
  engine->answer("stop_capture", std::unexpected(AppError{AppErrorCode::RecordingFailed,
                                                          "The writer failed while writing the picture: No space left "
                                                          "on device"}));
  engine->answer("probe_media", json{{"duration_seconds", 4.6},
                                     {"width", 1920},
                                     {"height", 1080},
                                     {"fps", 30.0},
                                     {"codec", "h264"},
                                     {"file_size", 4096},
                                     {"has_audio", true}});
  // Runs inside the engine's stop, so the space is gone before the message is put together and it
  // speaks of 0 bytes.
  engine->on_stop = [this] { free_bytes = 0; };
  // Started with plenty of space, so the guard goes straight to critical and no low warning comes
  // first.
  ASSERT_TRUE(start_with(display_config()));
  free_bytes = 100'000'000;  // critical at the guard's next tick
  kovane::testing::wait_until([&] { return recorder_snapshot(*t.core).state == RecorderState::Failed; },
                              std::chrono::seconds(8), std::chrono::milliseconds(10));
  kovane::testing::wait_until([&] { return t.core->recorder->operation_lock().try_lock().has_value(); },
                              std::chrono::seconds(8), std::chrono::milliseconds(10));
  EXPECT_EQ(recorder_snapshot(*t.core).state, RecorderState::Failed);
  EXPECT_EQ(journal_column("state"), "interrupted");
  // The length comes from probing the kept file, since the stop gave none. Its 4.6 seconds read
  // 00:00:04: the fraction is cut off, not rounded.
  const std::string message =
      "Only 0 bytes of disk space is left. kovane capture stopped the recording after 00:00:04 to keep it safe.";
  const auto warnings = t.host->events_named("storage://warning");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].payload["level"], "critical");
  EXPECT_EQ(warnings[0].payload["message"], message);
  ASSERT_EQ(t.host->notifications.size(), 1u);
  // The disk message and the failure are told in a single notification, so the user does not get
  // two for one event.
  EXPECT_EQ(t.host->notifications[0],
            std::make_pair(std::string("Recording couldn't be finished"),
                           message + " The captured video was kept. Open kovane capture to recover it."));
}

// Goes through the recorder's states in turn, since a toggle's effect depends on them: a change of
// the saved setting, a refusal, or a call to the engine.
TEST_F(RecordingFlow, LiveTogglesChangeOnlyWhatTheyMay) {
  // Outside a recording.
  auto microphone = runtime::block_on(toggle_microphone(t.core));
  ASSERT_FALSE(microphone);
  EXPECT_EQ(microphone.error().message, "No recording is active.");
  auto camera_default = runtime::block_on(toggle_camera_overlay(t.core));
  ASSERT_TRUE(camera_default) << camera_default.error().display();
  // With no recording to change, the toggle switches the saved default instead and emits no state
  // event.
  EXPECT_TRUE(settings::settings_snapshot(*t.core).camera.enabled);
  EXPECT_TRUE(t.host->events_named("recorder://state").empty());
  t.start_session("S", RecorderState::Preparing);
  EXPECT_EQ(runtime::block_on(toggle_camera_overlay(t.core)).error().message,
            "Wait for the current recording to finish saving.");
  EXPECT_EQ(runtime::block_on(set_paused(t.core, RecorderEvent::Pause)).error().message,
            "Can't pause while the recorder is preparing.");
  // The refusal comes before the engine is called, so a capture still being prepared is never told
  // to pause.
  EXPECT_TRUE(engine->calls_of("pause_capture").empty());

  // A recording without the microphone: switched on unmuted, then muted.
  t.core->recorder->with_session([](Session& s) {
    // Starts from an empty session so that nothing of the preparing one carries over; in
    // particular the microphone is off.
    s = Session{};
    s.state = RecorderState::Recording;
    s.session_id = "S";
    s.source = CaptureSource::display(1);
  });
  t.edit_settings([](settings::Settings& s) { s.recording.microphone = false; });
  auto on = runtime::block_on(toggle_microphone(t.core));
  ASSERT_TRUE(on) << on.error().display();
  EXPECT_TRUE(on->microphone_enabled && !on->microphone_muted);
  // Switching the microphone on during a recording is saved as well, so the setting turned off
  // above is on again.
  EXPECT_TRUE(settings::settings_snapshot(*t.core).recording.microphone);
  EXPECT_TRUE(engine->calls_of("update_toolbar").empty());
  auto muted = runtime::block_on(toggle_microphone(t.core));
  ASSERT_TRUE(muted);
  EXPECT_TRUE(muted->microphone_muted);
  EXPECT_EQ(engine->calls_of("set_microphone_muted").at(0).params, (json{{"muted", true}}));
  // The first call is the one made by muting, as the check before it found that switching on had
  // made none.
  EXPECT_EQ(engine->calls_of("update_toolbar").at(0).params["state"], "recording");

  struct Case {
    CaptureSource source;
    const char* message;
  };
  for (const auto& c :
       {Case{CaptureSource::camera(std::nullopt), "Camera Only recordings already show your camera."},
        Case{CaptureSource::device("d"), "The webcam overlay isn't used when recording a video capture device."}}) {
    // Only the source changes and the session stays in recording, so the refusal comes from the
    // source and not from the state.
    t.core->recorder->with_session([&](Session& s) { s.source = c.source; });
    auto refused = runtime::block_on(toggle_camera_overlay(t.core));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, c.message);
  }
}

}  // namespace
}  // namespace kovane::recorder
