// A recording whose finish is killed (SIGKILL) after each of its steps, in a process of its own:
// at the next start it is in the library, or offered for recovery and then recovered, with its
// side tracks, and nothing is left behind in the recordings folder. The capture is scripted;
// the file work (merge, probe, thumbnail) is the real native layer's, the library a real file.

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/settings_persistence.h"
#include "database/connection.h"
#include "database/recording.h"
#include "host/core/test_core.h"
#include "host/recorder/capture_double.h"
#include "host/settings/settings_fixture.h"
#include "host/support/recording_host.h"
#include "lib/setup.h"
#include "native/media_fixtures.h"
#include "native/media_probe.h"
#include "platform/native/invoker.h"
#include "recorder/recorder.h"
#include "recorder/recovery.h"
#include "recorder/start.h"
#include "recorder/stop.h"

extern char** environ;

namespace kovane::recorder {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kRootVariable = "KOVANE_FINISH_CRASH_ROOT";
constexpr const char* kStepVariable = "KOVANE_FINISH_CRASH_STEP";
constexpr const char* kMovieVariable = "KOVANE_FINISH_CRASH_MOVIE";
// A recordings folder of the run's own (inside the home folder, the settings want it there).
constexpr const char* kRecordingsVariable = "KOVANE_FINISH_CRASH_RECORDINGS";

// The real native layer for the finish's file work; the capture is scripted, and so is the
// rebuild export of a recovery (it needs the export runner's events), which fails here so the
// raw capture itself becomes the recovered file.
class Engine : public testing::CaptureDouble {
 public:
  AppResult<json> invoke(std::string_view method, const json& params) const override {
    if (method == "merge_audio_tracks" || method == "probe_media" || method == "probe_duration" ||
        method == "generate_thumbnail") {
      return native::invoke_sync(method, params);
    }
    if (method == "export_video") return std::unexpected(AppError::make(AppErrorCode::ExportFailed, "Not here."));
    return CaptureDouble::invoke(method, params);
  }
};

CoreRef open_library(const fs::path& root, std::shared_ptr<Engine> engine) {
  auto core = build_core(root / "data", root / "cache", engine, std::make_shared<testing::RecordingHost>());
  if (!core) {
    ADD_FAILURE() << core.error().display();
    return nullptr;
  }
  native::SystemInfo info;
  info.supports_screen_capture_kit = info.supports_system_audio = info.supports_microphone_capture = true;
  (*core)->system->set(info);
  return *core;
}

// The recordings folder: inside the root, unless the run names one.
fs::path recordings_of(const fs::path& root) {
  if (const char* elsewhere = std::getenv(kRecordingsVariable); elsewhere && *elsewhere) return elsewhere;
  return root / "Recordings";
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

// Runs one of this program's disabled tests in a process of its own, with `environment` set
// (and, when `wrapper` is given, under that command), and reports how it ended: the signal that
// killed it, or 1000 plus its exit code.
int run_child(const std::string& test, const std::vector<std::pair<const char*, std::string>>& environment,
              std::vector<std::string> wrapper = {}) {
  for (const auto& [name, value] : environment) ::setenv(name, value.c_str(), 1);
  std::vector<std::string> words = std::move(wrapper);
  words.push_back(fs::read_symlink("/proc/self/exe").string());
  words.push_back("--gtest_filter=" + test);
  words.push_back("--gtest_also_run_disabled_tests");
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  for (const auto& [name, value] : environment) ::unsetenv(name);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
}

// The child: one recording, stopped, its finish killed at the step named in the environment.
TEST(FinishCrash, DISABLED_StopsAtItsStep) {
  const char* root_text = std::getenv(kRootVariable);
  const char* step_text = std::getenv(kStepVariable);
  const char* movie_text = std::getenv(kMovieVariable);
  if (!root_text || !step_text || !movie_text) GTEST_SKIP() << "run by FinishCrash.EveryStepLeavesTheRecordingFound";
  const fs::path root = root_text;
  const std::string step = step_text;

  auto engine = std::make_shared<Engine>();
  engine->script_one_display();
  std::ifstream in(movie_text, std::ios::binary);
  engine->movie.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  CoreRef core = open_library(root, engine);
  ASSERT_TRUE(core);
  // Stored in the library, so that the next start has them too.
  auto saved = update_settings_and_notify(core, [&](settings::Settings& next) {
    next.storage.recordings_dir = recordings_of(root).string();
    next.storage.file_name_template = "Take";
    next.recording.hide_app_while_recording = false;
    next.recording.cursor_track = true;
    next.notifications.enabled = false;
  });
  ASSERT_TRUE(saved) << saved.error().display();
  core->recorder->free_space_probe = []() -> AppResult<std::uint64_t> { return 100'000'000'000; };
  core->recorder->finish_checkpoint = [step](std::string_view reached) {
    if (reached == step) ::kill(::getpid(), SIGKILL);
  };

  RecordingConfig config;
  config.source = CaptureSource::display(1);
  config.system_audio = config.microphone = true;
  config.effects = EffectsConfig{.keystrokes = true};
  auto started = runtime::block_on(start(core, config));
  ASSERT_TRUE(started) << started.error().display();
  auto stopped = runtime::block_on(stop(core));
  ASSERT_TRUE(stopped) << stopped.error().display();
  ADD_FAILURE() << "the finish went past " << step;
}

std::string journal_state(const CoreRef& core) {
  return core->db->with([&](database::Connection& c) {
    auto stmt = c.prepare("SELECT state || '|' || COALESCE(recording_id, '') FROM recording_sessions");
    auto row = stmt->step();
    return row && *row ? stmt->column_text(0) : std::string("<no row>");
  });
}

std::optional<std::string> stored_id(const CoreRef& core) {
  return core->db->with([&](database::Connection& c) -> std::optional<std::string> {
    auto stmt = c.prepare("SELECT id FROM recordings");
    auto row = stmt->step();
    if (!row || !*row) return std::nullopt;
    return stmt->column_text(0);
  });
}

TEST(FinishCrash, EveryStepLeavesTheRecordingFound) {
  testing::TempHome home;
  // A short real capture with its one sound track, as the engine leaves it.
  const fs::path movie = home.outside() / "capture.mp4";
  ASSERT_TRUE(native::testing::runFfmpeg(
      "-f lavfi -i testsrc2=size=320x240:rate=30 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 -c:v libx264 "
      "-preset ultrafast -pix_fmt yuv420p -c:a aac '" +
      movie.string() + "'"));

  // The library's data on a volume of its own (/dev/shm is one on Linux), so the move into the
  // recordings folder is a copy, then the removal of the capture.
  std::string other_volume;
  struct stat here {
  }, shm{};
  if (::stat(home.home().c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev) {
    char pattern[] = "/dev/shm/kovane-finish-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) other_volume = pattern;
  }
  struct Case {
    const char* step;
    bool in_library;         // else offered for recovery
    bool elsewhere = false;  // the library's data (the capture among it) is on the other volume
  };
  std::vector<Case> cases = {
      {"finalizing", false},  // the capture as the engine left it
      {"destination journalled", false},
      {"moved", false},
      {"tracks kept", false},
      {"stored", true},
      {"journalled", true},
      {"announced", true},
  };
  // Copied, the capture still in its session folder: only one of the two may stay.
  if (!other_volume.empty()) cases.push_back({"copied", false, true});
  const auto root_for = [&](const Case& c) {
    return c.elsewhere ? fs::path(other_volume) / c.step : home.home() / c.step;
  };
  const auto recordings_for = [&](const Case& c) { return home.home() / c.step / "Recordings"; };
  // Every kill first: this process starts no task or native work before its children are done.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    EXPECT_EQ(run_child("FinishCrash.DISABLED_StopsAtItsStep", {{kRootVariable, root_for(c).string()},
                                                                {kStepVariable, c.step},
                                                                {kMovieVariable, movie.string()},
                                                                {kRecordingsVariable, recordings_for(c).string()}}),
              SIGKILL);
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const fs::path root = root_for(c);
    ::setenv(kRecordingsVariable, recordings_for(c).c_str(), 1);
    auto engine = std::make_shared<Engine>();
    CoreRef core = open_library(root, engine);
    ASSERT_TRUE(core);
    ASSERT_TRUE(mark_interrupted_sessions(core));

    auto offered = recovery::list_interrupted_sessions(*core);
    ASSERT_TRUE(offered) << offered.error().display();
    if (c.in_library) {
      EXPECT_TRUE(offered->empty());
      ASSERT_TRUE(stored_id(core));
      EXPECT_EQ(journal_state(core), "completed|" + *stored_id(core));
    } else {
      ASSERT_EQ(offered->size(), 1u);
      EXPECT_GT(offered->front().file_size, 0u);
      EXPECT_FALSE(stored_id(core));
      auto recovered = runtime::block_on(recovery::recover_session(core, offered->front().session_id));
      ASSERT_TRUE(recovered) << recovered.error().display();
      EXPECT_EQ(recovered->title, "Take (Recovered)");
      EXPECT_EQ(journal_state(core), "recovered|" + recovered->id);
    }

    auto recording = database::recording_by_id(*core->db, *stored_id(core));
    ASSERT_TRUE(recording) << recording.error().display();
    EXPECT_TRUE(recording->file_exists);
    EXPECT_TRUE(recording->cursor_track_path);
    EXPECT_TRUE(recording->keystroke_track);
    EXPECT_NEAR(recording->duration, 2.0, 0.2);
    // Finished or recovered, its sound is the one track players play, and the size stored is the
    // file's.
    const auto sound = native::testing::probeMedia(recording->file_path, "-select_streams a");
    ASSERT_FALSE(sound.is_null());
    EXPECT_EQ(sound["streams"].size(), 1u);
    EXPECT_EQ(recording->file_size, fs::file_size(recording->file_path));
    // The one file of the recording, and nothing else, in the recordings folder.
    EXPECT_EQ(names_in(recordings_of(root)), std::set<std::string>{fs::path(recording->file_path).filename().string()});
    EXPECT_TRUE(names_in(core->paths.sessions_dir).empty());
  }
  ::unsetenv(kRecordingsVariable);
  if (!other_volume.empty()) fs::remove_all(other_volume);
}

constexpr const char* kVolumeVariable = "KOVANE_FINISH_VOLUME";

// The child: a recordings folder on a volume of its own that is full, or read-only; the finish
// fails, and the recording stays whole in its session folder, offered for recovery, with nothing
// left in the recordings folder.
TEST(FinishVolume, DISABLED_AFullOrReadOnlyRecordingsFolderKeepsTheCapture) {
  const char* volume = std::getenv(kVolumeVariable);
  if (!volume) GTEST_SKIP() << "run by FinishVolume.AFullOrReadOnlyRecordingsFolderKeepsTheCapture";
  testing::TestCore t;
  const fs::path recordings = t.tree / "Recordings";
  fs::create_directories(recordings);
  const bool read_only = std::string_view(volume) == "read-only";
  ASSERT_EQ(::mount("tmpfs", recordings.c_str(), "tmpfs", read_only ? MS_RDONLY : 0, "size=64k"), 0)
      << std::strerror(errno);
  auto engine = std::make_shared<testing::CaptureDouble>();
  engine->script_one_display();
  engine->movie = std::string(256 * 1024, 'm');  // more than the volume holds
  t.core->native = engine;
  native::SystemInfo info;
  info.supports_screen_capture_kit = info.supports_system_audio = info.supports_microphone_capture = true;
  t.core->system->set(info);
  t.edit_settings([&](settings::Settings& s) {
    s.storage.recordings_dir = recordings.string();
    s.recording.hide_app_while_recording = false;
  });
  t.core->recorder->free_space_probe = []() -> AppResult<std::uint64_t> { return 100'000'000'000; };

  RecordingConfig config;
  config.source = CaptureSource::display(1);
  auto started = runtime::block_on(start(t.core, config));
  ASSERT_TRUE(started) << started.error().display();
  const std::string session = *started->session_id;
  auto stopped = runtime::block_on(stop(t.core));
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code, AppErrorCode::Io);
  EXPECT_NE(stopped.error().message.find(read_only ? "read-only" : "no storage space"), std::string::npos)
      << stopped.error().message;
  EXPECT_EQ(recorder_snapshot(*t.core).state, RecorderState::Failed);

  const fs::path capture = t.core->paths.sessions_dir / session / "capture.mp4";
  EXPECT_EQ(fs::file_size(capture), engine->movie.size());
  EXPECT_TRUE(names_in(recordings).empty());
  t.core->recorder->with_session([](Session& s) { s.state = RecorderState::Idle; });
  auto offered = recovery::list_interrupted_sessions(*t.core);
  ASSERT_TRUE(offered) << offered.error().display();
  ASSERT_EQ(offered->size(), 1u);
  EXPECT_EQ(offered->front().session_id, session);
  EXPECT_EQ(offered->front().file_size, engine->movie.size());
}

TEST(FinishVolume, AFullOrReadOnlyRecordingsFolderKeepsTheCapture) {
  // A mount namespace of its own (as a user namespace's root where the machine allows one), so the
  // small volume is seen by the child alone.
  if (std::system("unshare -rm true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace for the test";
  for (const char* volume : {"full", "read-only"}) {
    SCOPED_TRACE(volume);
    EXPECT_EQ(run_child("FinishVolume.DISABLED_AFullOrReadOnlyRecordingsFolderKeepsTheCapture",
                        {{kVolumeVariable, volume}}, {"unshare", "-rm"}),
              1000);
  }
}

}  // namespace
}  // namespace kovane::recorder
