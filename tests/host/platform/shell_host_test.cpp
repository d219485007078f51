/*
 * Drives the shell host with a fake application handle that records menus, titles, window
 * requests, events and grants, and checks what arrives there. Recorder snapshots go in through
 * update_tray and settings through apply_shortcuts. Both can replace the same tray menu, so the
 * tests count installed menus to tell a rebuild from a change of text. The host fetches the core,
 * the tray record and the shortcut registry through callbacks, which lets a test leave one out.
 * Refusals are checked through the captured log.
 */
#include "platform/shell_host.h"

#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_app_handle.h"
#include "log_capture.h"
#include "platform/status_menu.h"
#include "test_core.h"

namespace kovane::platform {
namespace {

using recorder::RecorderSnapshot;
using recorder::RecorderState;
using shell::WindowRequest;

RecorderSnapshot snapshot(RecorderState state, double elapsed = 0, bool camera_enabled = false,
                          bool camera_visible = false) {
  RecorderSnapshot s;
  s.state = state;
  s.elapsed_seconds = elapsed;
  s.camera_enabled = camera_enabled;
  s.camera_visible = camera_visible;
  return s;
}

// The callbacks capture this and read the members when they are called. The host is declared after
// the members it reaches, so it is built after them and destroyed before them.
class ShellHostTest : public ::testing::Test {
 protected:
  ShellHostTest()
      : state(platform_testing::make_test_core()),
        tray(std::make_shared<tray::TrayHandle>()),
        registry(std::make_shared<shortcuts::ShortcutRegistry>()),
        host(app, ShellHost::Registry{.core = [this] { return state.core; },
                                      .tray = [this] { return tray; },
                                      .shortcuts = [this] { return registry; }}) {}

  // Separators become "---", so one comparison covers the items, their order and their grouping.
  std::vector<std::string> menu_ids() const {
    std::vector<std::string> ids;
    for (const auto& item : app.menu)
      ids.push_back(item.kind == shell::TrayMenuItem::Kind::Separator ? "---" : item.id);
    return ids;
  }

  platform_testing::FakeAppHandle app;
  platform_testing::TestCore state;
  std::shared_ptr<tray::TrayHandle> tray;
  std::shared_ptr<shortcuts::ShortcutRegistry> registry;
  ShellHost host;
  platform_testing::LogCapture log;
};

TEST_F(ShellHostTest, TrayFollowsARecordingAndRebuildsOnlyOnChange) {
  // The first snapshot installs a menu. 5.4 seconds are shown as 00:00:05 in both the title and
  // the status line.
  host.update_tray(snapshot(RecorderState::Recording, 5.4, true, true));
  EXPECT_EQ(app.menus_installed, 1);
  EXPECT_EQ(app.title, "\u25CF 00:00:05");
  EXPECT_EQ(app.item("status")->text, "\u25CF Recording 00:00:05");
  EXPECT_TRUE(app.item("toggle_camera")->checked);
  EXPECT_EQ(tray->status_item(), "status");

  // Only the time has moved on, so the title and the status text change in the menu already
  // installed, and the count stays at 1.
  host.update_tray(snapshot(RecorderState::Recording, 6.1, true, true));
  EXPECT_EQ(app.menus_installed, 1);
  EXPECT_EQ(app.title, "\u25CF 00:00:06");
  EXPECT_EQ(app.item("status")->text, "\u25CF Recording 00:00:06");

  // The camera is still enabled but no longer visible. That changes the check mark, which takes a
  // new menu.
  host.update_tray(snapshot(RecorderState::Recording, 7, true, false));
  EXPECT_EQ(app.menus_installed, 2);
  EXPECT_FALSE(app.item("toggle_camera")->checked);

  host.update_tray(snapshot(RecorderState::Paused, 8, false, false));
  EXPECT_EQ(app.menus_installed, 3);
  EXPECT_EQ(app.title, "\u275A\u275A 00:00:08");
  // With the camera not enabled its switch is missing altogether, not just unchecked.
  EXPECT_EQ(menu_ids(), (std::vector<std::string>{"status", "---", "resume", "stop", "screenshot", "---", "open"}));

  host.update_tray(snapshot(RecorderState::Processing, 9));
  EXPECT_EQ(app.title, "Saving\u2026");
  // Two separators meet here because the group between them has no items while the recording is
  // being saved.
  EXPECT_EQ(menu_ids(), (std::vector<std::string>{"status", "---", "---", "open"}));
  EXPECT_EQ(app.item("status")->text, "Saving recording\u2026");

  // A completed recording gives the ordinary menu with its header, and no title. The fifth menu
  // closes the count: recording, camera hidden, paused, processing, completed.
  host.update_tray(snapshot(RecorderState::Completed, 9));
  EXPECT_EQ(app.title, std::nullopt);
  EXPECT_EQ(tray->status_item(), std::nullopt);
  EXPECT_EQ(app.menu.front().id, "header");
  EXPECT_EQ(app.menus_installed, 5);
}

TEST_F(ShellHostTest, TrayIsLeftAloneWithoutItsRecordOrTheSharedState) {
  // Each host lacks one of the two things an update needs, and both share the fixture's app, so a
  // single count of zero covers them.
  ShellHost without_tray(
      app,
      {.core = [this] { return state.core; }, .tray = [] { return nullptr; }, .shortcuts = [] { return nullptr; }});
  ShellHost without_core(
      app, {.core = [] { return nullptr; }, .tray = [this] { return tray; }, .shortcuts = [] { return nullptr; }});
  without_tray.update_tray(snapshot(RecorderState::Recording, 1));
  without_core.update_tray(snapshot(RecorderState::Recording, 1));
  EXPECT_EQ(app.menus_installed, 0);
  EXPECT_EQ(app.title, std::nullopt);
  // The host without a core could still reach this tray record, and must not have stored a status
  // in it.
  EXPECT_EQ(tray->status(), tray::TrayStatus{});
}

TEST_F(ShellHostTest, RefusedMenuKeepsTheOldOneAndStoresTheStatus) {
  app.refuse_menus = true;
  // The refusal ends neither the update nor the test: it is logged once, while the new status is
  // stored and the title still set.
  host.update_tray(snapshot(RecorderState::Recording, 1));
  EXPECT_EQ(log.matching("[kovane_capture_lib::platform::tray][WARN] tray menu update failed: menu refused").size(),
            1u);
  EXPECT_EQ(tray->status().mode, tray::TrayMode::Recording);
  EXPECT_EQ(app.title, "\u25CF 00:00:01");
}

TEST_F(ShellHostTest, AppliesShortcutsOnlyWhenTheyChange) {
  auto settings = settings::default_settings();
  // The first call registers all 12 shortcuts after a single unregister call, and installs the
  // menu.
  host.apply_shortcuts(settings);
  EXPECT_EQ(app.registered.size(), 12u);
  EXPECT_EQ(app.unregister_calls, 1);
  EXPECT_EQ(app.tray_visible, true);
  EXPECT_EQ(app.menus_installed, 1);

  // Neither change touches a shortcut, so nothing is unregistered. The icon is hidden and the menu
  // is rebuilt for the microphone's check mark.
  settings.general.show_menu_bar_icon = false;
  settings.recording.microphone = false;
  host.apply_shortcuts(settings);
  EXPECT_EQ(app.unregister_calls, 1);
  EXPECT_EQ(app.tray_visible, false);
  EXPECT_EQ(app.menus_installed, 2);
  EXPECT_FALSE(app.item("toggle_microphone")->checked);

  settings.shortcuts.open_app = "CommandOrControl+Alt+F5";
  // Changing one shortcut registers the whole set again. The held combination is refused and
  // logged, and the rest go through: 12 - 1 = 11.
  app.held_elsewhere.insert("CommandOrControl+Alt+F5");
  host.apply_shortcuts(settings);
  EXPECT_EQ(app.unregister_calls, 2);
  EXPECT_EQ(app.registered.size(), 11u);
  EXPECT_EQ(log.matching("[kovane_capture_lib::platform::host][WARN] shortcut not registered: Open kovane capture: "
                         "the combination is held by another application")
                .size(),
            1u);
}

TEST_F(ShellHostTest, KeepsTheStatusMenuWhenSettingsChangeDuringARecording) {
  host.update_tray(snapshot(RecorderState::Recording, 1));
  // Taken after the recording's menu is in place. The settings must still be applied, here by
  // leaving no shortcut registered, but without putting the ordinary menu over the status menu.
  const int installed = app.menus_installed;
  auto settings = settings::default_settings();
  settings.shortcuts.enabled = false;
  host.apply_shortcuts(settings);
  EXPECT_EQ(app.menus_installed, installed);
  EXPECT_EQ(app.menu.front().id, "status");
  EXPECT_TRUE(app.registered.empty());
}

TEST_F(ShellHostTest, NavigateBringsTheWindowForwardAndAsksForTheRoute) {
  // Three cases in turn: with a route, the window comes forward and the event is sent. Without
  // one, the window comes forward and nothing is sent. Without a main window, no window request is
  // made but the event still goes out. That gives 2 × 3 requests and 2 events.
  host.navigate("/settings/privacy");
  host.navigate(std::nullopt);
  app.main_window = false;
  host.navigate("/recordings");

  EXPECT_EQ(app.window_requests,
            (std::vector<WindowRequest>{WindowRequest::Unminimize, WindowRequest::Show, WindowRequest::Focus,
                                        WindowRequest::Unminimize, WindowRequest::Show, WindowRequest::Focus}));
  ASSERT_EQ(app.emitted.size(), 2u);
  EXPECT_EQ(app.emitted[0],
            (std::pair<std::string, std::string>{"app://navigate", R"({"route":"/settings/privacy"})"}));
  EXPECT_EQ(app.emitted[1], (std::pair<std::string, std::string>{"app://navigate", R"({"route":"/recordings"})"}));
}

TEST_F(ShellHostTest, ShowMainWindowStopsAtTheFirstRefusal) {
  // true minimizes the window. false restores it in three steps, whose order is checked.
  host.show_main_window(true);
  host.show_main_window(false);
  EXPECT_EQ(app.window_requests, (std::vector<WindowRequest>{WindowRequest::Minimize, WindowRequest::Unminimize,
                                                             WindowRequest::Show, WindowRequest::Focus}));

  app.window_requests.clear();
  // The refused Show is recorded, but Focus after it is never asked for.
  app.failing_request = WindowRequest::Show;
  host.show_main_window(false);
  EXPECT_EQ(app.window_requests, (std::vector<WindowRequest>{WindowRequest::Unminimize, WindowRequest::Show}));
  EXPECT_EQ(log.matching("[WARN] main window restore failed: window refused").size(), 1u);
}

TEST_F(ShellHostTest, EmitSendsJsonAndLogsAPayloadThatCannotBeWritten) {
  host.emit("library://changed", nlohmann::json{{"kind", "recordings"}});
  // These bytes are not valid UTF-8, and nlohmann::json throws when asked to write them out. The
  // host must turn that into a warning and send nothing.
  host.emit("library://changed", nlohmann::json{{"kind", std::string("\xff\xfe")}});
  ASSERT_EQ(app.emitted.size(), 1u);
  EXPECT_EQ(app.emitted[0].second, R"({"kind":"recordings"})");
  EXPECT_EQ(log.matching("[WARN] failed to emit `library://changed`:").size(), 1u);
}

TEST_F(ShellHostTest, MediaScopeGrantsCheckedPathsAndLogsRefusals) {
  const auto folder = std::filesystem::temp_directory_path() / ("kovane-host-media-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  host.allow_media_path(folder.string());
  host.allow_media_path("/");
  // Removed before the checks, so a failing one leaves no folder behind.
  std::filesystem::remove_all(folder);

  ASSERT_EQ(app.asset_grants.size(), 1u);
  // The grant carries the resolved path. Only the temporary folder is resolved here, because
  // canonical needs a path that exists and the test folder is already gone.
  EXPECT_EQ(app.asset_grants[0],
            (std::pair<std::filesystem::path, bool>{
                std::filesystem::canonical(std::filesystem::temp_directory_path()) / folder.filename(), true}));
  EXPECT_EQ(log.matching("[kovane_capture_lib::platform::host][WARN] could not extend media scope: `/` is the root "
                         "folder")
                .size(),
            1u);
}

TEST_F(ShellHostTest, ManyMediaPathsAreGrantedAsEachOnItsOwn) {
  const auto folder = std::filesystem::temp_directory_path() / ("kovane-host-media-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "old");
  std::ofstream(folder / "old/clip.mp4") << "x";
  // A file, a missing file in an existing folder, the refused root and a folder. Three grants are
  // expected, so a missing file does not stop its grant.
  const std::vector<std::string> paths{(folder / "old/clip.mp4").string(), (folder / "old/gone.mp4").string(), "/",
                                       (folder / "old").string()};
  for (const auto& path : paths) host.allow_media_path(path);
  const auto one_by_one = app.asset_grants;
  // Counted before the second round. The log keeps growing, so the same refusals made again must
  // bring the total to twice this number.
  const auto refusals = log.matching("could not extend media scope").size();
  app.asset_grants.clear();
  host.allow_media_paths(paths);
  std::filesystem::remove_all(folder);

  // Compares the order as well as the paths: the batch must grant what the single calls did, in
  // the same sequence.
  EXPECT_EQ(app.asset_grants, one_by_one);
  EXPECT_EQ(one_by_one.size(), 3u);
  EXPECT_EQ(log.matching("could not extend media scope: `/` is the root folder").size(), 2 * refusals);
}

TEST_F(ShellHostTest, QuitExitsWithZero) {
  host.quit();
  EXPECT_EQ(app.exit_code, 0);
}

}  // namespace
}  // namespace kovane::platform
