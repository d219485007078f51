// The host against the real shell under the X server of the tests: the accelerator texts the
// settings hold must read in the shell's own parser, register as key grabs and label the tray.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "config/builtin_config.h"
#include "config/context.h"
#include "log_capture.h"
#include "platform/shell_host.h"
#include "shell/app.h"
#include "test_core.h"

namespace kovane::platform {
namespace {

namespace fs = std::filesystem;

// One shell serves the whole suite: it is built in SetUpTestSuite and shared through static
// pointers, so what one test does to the shell is still there for the next.
class RealShell : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a display the three pointers stay null. SetUp then skips each test, and the teardown
    // only deletes null pointers.
    if (!std::getenv("DISPLAY")) return;
    // The process id keeps test processes running at the same time out of each other's folders.
    folder_ = new fs::path(fs::temp_directory_path() / ("kovane-real-shell-" + std::to_string(::getpid())));
    // The shell reads its folders once, when it is built; the rest of the tests keep theirs.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = std::getenv(name);
      const auto dir = *folder_ / name;
      fs::create_directories(dir);
      // The XDG base directory rules want XDG_RUNTIME_DIR open to its owner alone. The other three
      // get the same mode.
      fs::permissions(dir, fs::perms::owner_all);
      ::setenv(name, dir.c_str(), 1);
      // An unset variable is stored as nullopt, apart from an empty one, so that the restore can
      // unset it again.
      saved_env().emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    config_ = config::build_context().release();
    shell::Builder builder;
    builder.notifications().global_shortcuts([](shell::AppHandle&, const std::string&, shell::ShortcutState) {});
    auto app = builder.build(*config_);
    // Restored before the result of the build is looked at, so a failed build also leaves the
    // environment as it was.
    for (const auto& [name, value] : saved_env()) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    if (app) app_ = app->release();
  }

  static void TearDownTestSuite() {
    // The app goes before the config it was built from, and the folders go last, once the shell
    // that was given them is gone.
    delete app_;
    delete config_;
    if (folder_) fs::remove_all(*folder_);
    delete folder_;
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display";
    ASSERT_NE(app_, nullptr) << "the shell could not be built";
  }

  static std::vector<std::pair<std::string, std::optional<std::string>>>& saved_env() {
    static std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    return saved;
  }

  static inline fs::path* folder_ = nullptr;
  static inline config::BuiltinConfig* config_ = nullptr;
  static inline shell::App* app_ = nullptr;
};

TEST_F(RealShell, DefaultShortcutsRegisterAndLabelTheTrayMenus) {
  auto& app = app_->handle();
  auto [core, recording_host] = platform_testing::make_test_core();
  auto tray = std::make_shared<tray::TrayHandle>();
  auto registry = std::make_shared<shortcuts::ShortcutRegistry>();
  ShellHost host(app, {.core = [core = core] { return core; },
                       .tray = [tray] { return tray; },
                       .shortcuts = [registry] { return registry; }});
  const auto settings = settings::default_settings();
  // Capturing starts before the tray is created, so the check for no warnings below covers the
  // tray, the shortcuts and both updates.
  platform_testing::LogCapture log;

  ASSERT_TRUE(tray::create_tray(app, settings));
  host.apply_shortcuts(settings);
  // A recording with the camera on, then a default snapshot, takes the tray through a change of
  // state and back under the real shell.
  recorder::RecorderSnapshot recording;
  recording.state = recorder::RecorderState::Recording;
  recording.camera_enabled = true;
  recording.elapsed_seconds = 12;
  host.update_tray(recording);
  host.update_tray(recorder::RecorderSnapshot{});

  EXPECT_EQ(log.matching("[WARN]"), std::vector<std::string>{});
  EXPECT_EQ(log.matching("shortcuts: 12 registered, 0 failed").size(), 1u);
  // binding.field is a pointer to member, so the text comes from the settings and must lead back
  // to the binding's own action.
  for (const auto& binding : shortcuts::bindings()) {
    SCOPED_TRACE(binding.label);
    EXPECT_EQ(registry->lookup(settings.shortcuts.*binding.field), binding.action);
  }
}

TEST_F(RealShell, MediaScopeReachesTheAssetProtocolOnlyForCheckedPaths) {
  auto& app = app_->handle();
  ShellHost host(app,
                 {.core = [] { return nullptr; }, .tray = [] { return nullptr; }, .shortcuts = [] { return nullptr; }});
  const auto media = *folder_ / "Videos";
  fs::create_directories(media);
  platform_testing::LogCapture log;

  host.allow_media_path(media.string());
  // Videos/../.. names the parent of folder_, outside the folder that was allowed. Exactly one
  // warning means the plain path before it raised none.
  host.allow_media_path((media / "../..").string());

  const auto warnings = log.matching("could not extend media scope");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("climbs out of its folder"), std::string::npos);
}

}  // namespace
}  // namespace kovane::platform
