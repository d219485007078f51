/*
 * Covers the menu shown while no capture runs, the translation of menu ids into actions, and the
 * setup of the tray with its shared record. build_tray_menu turns settings into rows, create_tray
 * installs those rows on the application handle and registers a TrayHandle, and a clicked row's id
 * is resolved by action_for_menu_id. The TrayHandle holds the last status and the id of the status
 * row between updates.
 */
#include "platform/tray.h"

#include <gtest/gtest.h>

#include "fake_app_handle.h"
#include "log_capture.h"

namespace kovane::tray {
namespace {

using actions::Action;
using shell::TrayMenuItem;

// The parts of a menu entry that the tests compare, with the kind reduced to a check flag. The
// defaulted equality lets whole menus be compared as vectors.
struct Row {
  std::string id;
  std::string text;
  std::string accelerator;
  bool enabled;
  bool check;
  bool checked;
  bool operator==(const Row&) const = default;
};

std::vector<Row> rows(const std::vector<TrayMenuItem>& menu) {
  std::vector<Row> out;
  for (const auto& item : menu) {
    if (item.kind == TrayMenuItem::Kind::Separator) {
      // Separators get one fixed shape, so values left in their unused fields cannot make two
      // menus differ.
      out.push_back({"---", "", "", false, false, false});
    } else {
      out.push_back(
          {item.id, item.text, item.accelerator, item.enabled, item.kind == TrayMenuItem::Kind::Check, item.checked});
    }
  }
  return out;
}

TEST(IdleMenu, ListsTheActionsWithTheConfiguredShortcuts) {
  platform_testing::FakeAppHandle app;
  auto settings = settings::default_settings();
  // The four switches are set to a mix of true and false, so a check row wired to the wrong
  // setting is likely to show the wrong mark below.
  settings.recording.microphone = true;
  settings.recording.system_audio = false;
  settings.camera.enabled = true;
  settings.general.show_capture_panel = false;

  // An empty label means that the row has no shortcut, as for Record Window and Open Recordings.
  // The header is a disabled row, not a separator, so it keeps its text.
  const std::vector<Row> expected{
      {"header", "kovane capture", "", false, false, false},
      {"---", "", "", false, false, false},
      {"quick_record", "Quick Record", "CommandOrControl+Alt+2", true, false, false},
      {"record_window", "Record Window\u2026", "", true, false, false},
      {"record_area", "Record Area\u2026", "CommandOrControl+Alt+4", true, false, false},
      {"screenshot", "Screenshot", "CommandOrControl+Alt+1", true, false, false},
      {"screenshot_area", "Screenshot Area\u2026", "CommandOrControl+Alt+5", true, false, false},
      {"pick_colour", "Pick Colour\u2026", "CommandOrControl+Alt+Shift+C", true, false, false},
      {"---", "", "", false, false, false},
      {"toggle_microphone", "Microphone", "CommandOrControl+Alt+7", true, true, true},
      {"toggle_system_audio", "System Audio", "CommandOrControl+Alt+8", true, true, false},
      {"toggle_camera", "Webcam Overlay", "CommandOrControl+Alt+6", true, true, true},
      {"toggle_panel", "Capture Dock", "CommandOrControl+Alt+9", true, true, false},
      {"---", "", "", false, false, false},
      {"open_recordings", "Open Recordings", "", true, false, false},
      {"open", "Open kovane capture", "CommandOrControl+Alt+0", true, false, false},
      {"settings", "Settings\u2026", "CommandOrControl+Comma", true, false, false},
      {"---", "", "", false, false, false},
      {"quit", "Quit kovane capture", "CommandOrControl+Q", true, false, false},
  };
  EXPECT_EQ(rows(build_tray_menu(app, settings)), expected);
}

// The labels of the settings and quit rows are fixed parts of the menu and do not depend on the
// shortcut switch. Each other row must lose its label, and separators pass because theirs is empty
// anyway.
TEST(IdleMenu, KeepsOnlyTheFixedLabelsWhenShortcutsAreOff) {
  platform_testing::FakeAppHandle app;
  auto settings = settings::default_settings();
  settings.shortcuts.enabled = false;

  for (const auto& item : build_tray_menu(app, settings)) {
    SCOPED_TRACE(item.id);
    if (item.id == "settings") {
      EXPECT_EQ(item.accelerator, "CommandOrControl+Comma");
    } else if (item.id == "quit") {
      EXPECT_EQ(item.accelerator, "CommandOrControl+Q");
    } else {
      EXPECT_EQ(item.accelerator, "");
    }
  }
}

TEST(IdleMenu, AnEmptyOrUnreadableShortcutCostsOnlyItsOwnLabel) {
  platform_testing::FakeAppHandle app;
  auto settings = settings::default_settings();
  // Two ways to end up without a label: a cleared text is dropped silently, an unreadable one with
  // a warning. Only one warning is therefore expected, and it names toggle_panel, the menu id, not
  // the toggle_dock setting behind it.
  settings.shortcuts.screenshot.clear();
  settings.shortcuts.toggle_dock = "CommandOrControl+Alt+Nine";
  platform_testing::LogCapture log;

  auto menu = build_tray_menu(app, settings);

  auto label_of = [&](std::string_view id) {
    for (const auto& item : menu) {
      if (item.id == id) return item.accelerator;
    }
    // Returned for an id that is not in the menu, so that a vanished row cannot pass as one with
    // an empty label.
    return std::string("missing");
  };
  EXPECT_EQ(label_of("screenshot"), "");
  EXPECT_EQ(label_of("toggle_panel"), "");
  EXPECT_EQ(label_of("screenshot_area"), "CommandOrControl+Alt+5");
  auto warnings = log.matching("menu shortcut label rejected");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("`toggle_panel`: unknown key Nine"), std::string::npos);
}

TEST(TrayMenuIds, MapExactlyToActions) {
  struct Case {
    std::string_view id;
    std::optional<Action> action;
  };
  // The status menu's ids, a few of the idle menu's, and ids that must not match.
  const Case cases[] = {
      {"pause", Action::Pause},
      {"resume", Action::Resume},
      {"stop", Action::Stop},
      {"toggle_camera", Action::ToggleCamera},
      {"screenshot", Action::Screenshot},
      {"open", Action::OpenApp},
      {"toggle_panel", Action::ToggleCapturePanel},
      {"toggle_system_audio", Action::ToggleSystemAudio},
      {"settings", Action::OpenSettings},
      {"quit", Action::Quit},
      {"header", std::nullopt},
      {"status", std::nullopt},
      {"Quit", std::nullopt},
      {"stop ", std::nullopt},
      {"", std::nullopt},
      {"toggle_system_audio_", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(action_for_menu_id(c.id), c.action);
  }
}

TEST(CreateTray, InstallsTheIdleMenuHonoursVisibilityAndRegistersTheRecord) {
  platform_testing::FakeAppHandle app;
  auto settings = settings::default_settings();
  // Hiding the icon must not skip the setup: the menu is still installed and the record still
  // registered, only the visibility is false.
  settings.general.show_menu_bar_icon = false;

  ASSERT_TRUE(create_tray(app, settings));

  EXPECT_EQ(rows(app.menu), rows(build_tray_menu(app, settings)));
  EXPECT_EQ(app.tray_visible, false);
  EXPECT_EQ(app.title, std::nullopt);
  // Asserted before the pointer is used on the next line.
  ASSERT_NE(tray_handle(), nullptr);
  EXPECT_EQ(tray_handle()->status(), TrayStatus{});
  // tray_handle() takes no argument, so the record is shared by the whole test process, and
  // registering another one is refused once create_tray has done so. A test that registered a
  // record earlier in the same process would disturb these checks.
  EXPECT_FALSE(register_tray_handle(std::make_shared<TrayHandle>()));
}

TEST(TrayHandle, ExchangesTheStatusAndKeepsTheStatusItem) {
  TrayHandle handle;
  EXPECT_EQ(handle.status(), TrayStatus{});
  const TrayStatus recording{.camera_enabled = true, .camera_visible = false, .mode = TrayMode::Recording};
  // The exchange returns the status it replaces: the default at first, then the one stored by the
  // previous call. Getting back a value equal to the argument tells a caller that nothing changed.
  EXPECT_EQ(handle.exchange_status(recording), TrayStatus{});
  EXPECT_EQ(handle.exchange_status(recording), recording);
  // No status row is known until one is set, and the status exchanges above must not create one.
  EXPECT_EQ(handle.status_item(), std::nullopt);
  handle.set_status_item("status");
  EXPECT_EQ(handle.status_item(), "status");
}

}  // namespace
}  // namespace kovane::tray
