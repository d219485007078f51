/*
 * Checks what the tray shows during a capture, from raw values to finished menu. Seconds become
 * clock text and recorder states fold into a few tray modes; the mode and that text then decide
 * the title and the menu rows, while shortcut labels come from the settings. Menus are flattened
 * to strings by the describe helpers so that a whole menu can be compared at once.
 */
#include "platform/status_menu.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fake_app_handle.h"
#include "log_capture.h"

namespace kovane::tray {
namespace {

using recorder::RecorderState;
using shell::TrayMenuItem;

TEST(ElapsedText, FormatsWholeSecondsWithUnwrappedHours) {
  struct Case {
    double seconds;
    std::string_view text;
  };
  // 3725.9 loses its fraction and splits into 1 hour, 2 minutes and 5 seconds. Negative, NaN and
  // infinite values give zero, and 59.999 must not round up to a minute. 360000 seconds is 100
  // hours, which widens the field instead of wrapping at a day.
  const Case cases[] = {
      {3725.9, "01:02:05"},
      {0, "00:00:00"},
      {-4, "00:00:00"},
      {std::nan(""), "00:00:00"},
      {std::numeric_limits<double>::infinity(), "00:00:00"},
      {59.999, "00:00:59"},
      {3600, "01:00:00"},
      {360000, "100:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(elapsed_text(c.seconds), c.text);
  }
}

// Ten states map to four modes. Preparing counts as Saving although nothing has been captured yet,
// and Failed returns to Idle like Completed.
TEST(TrayMode, FollowsTheRecorderState) {
  struct Case {
    RecorderState state;
    TrayMode mode;
  };
  const Case cases[] = {
      {RecorderState::Idle, TrayMode::Idle},         {RecorderState::Completed, TrayMode::Idle},
      {RecorderState::Failed, TrayMode::Idle},       {RecorderState::Recording, TrayMode::Recording},
      {RecorderState::Paused, TrayMode::Paused},     {RecorderState::Preparing, TrayMode::Saving},
      {RecorderState::Stopping, TrayMode::Saving},   {RecorderState::Finalizing, TrayMode::Saving},
      {RecorderState::Processing, TrayMode::Saving}, {RecorderState::Recovering, TrayMode::Saving},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    EXPECT_EQ(tray_mode(c.state), c.mode);
  }
}

// Idle yields no title at all rather than an empty one, and Saving ignores the elapsed text it is
// given.
TEST(TrayTitle, ShowsTheElapsedTimeWhileCapturing) {
  EXPECT_EQ(tray_title(TrayMode::Idle, "00:00:01"), std::nullopt);
  EXPECT_EQ(tray_title(TrayMode::Recording, "00:00:01"), "\u25CF 00:00:01");
  EXPECT_EQ(tray_title(TrayMode::Paused, "00:00:01"), "\u275A\u275A 00:00:01");
  EXPECT_EQ(tray_title(TrayMode::Saving, "00:00:01"), "Saving\u2026");
}

// One menu entry as "kind id text [accelerator] (disabled) (checked)", to compare whole menus.
std::string describe(const TrayMenuItem& item) {
  // Separators return early, so their other fields never influence a comparison. For the other
  // kinds the optional parts are appended in a fixed order, which expected strings must follow:
  // label, disabled, checked.
  if (item.kind == TrayMenuItem::Kind::Separator) return "---";
  std::string out = (item.kind == TrayMenuItem::Kind::Check ? "check " : "item ") + item.id + " " + item.text;
  if (!item.accelerator.empty()) out += " [" + item.accelerator + "]";
  if (!item.enabled) out += " (disabled)";
  if (item.checked) out += " (checked)";
  return out;
}

std::vector<std::string> describe(const std::vector<TrayMenuItem>& menu) {
  std::vector<std::string> out;
  for (const auto& item : menu) out.push_back(describe(item));
  return out;
}

TEST(StatusMenu, HoldsTheEntriesOfEachMode) {
  platform_testing::FakeAppHandle app;
  const auto settings = settings::default_settings();
  struct Case {
    std::string_view name;
    TrayStatus status;
    std::vector<std::string> menu;
  };
  // camera_enabled decides whether the webcam row exists and camera_visible only sets its check
  // mark, so the third case has no row despite visible being true. Pause and resume share one
  // shortcut, Alt+3. While saving, the action group is empty and its two separators end up next to
  // each other.
  const Case cases[] = {
      {"recording with the camera shown",
       {.camera_enabled = true, .camera_visible = true, .mode = TrayMode::Recording},
       {"item status \u25CF Recording 00:01:00 (disabled)", "---", "item pause Pause [CommandOrControl+Alt+3]",
        "item stop Stop [CommandOrControl+Alt+2]", "check toggle_camera Show Webcam [CommandOrControl+Alt+6] (checked)",
        "item screenshot Screenshot [CommandOrControl+Alt+1]", "---", "item open Open kovane capture"}},
      {"paused with the camera hidden",
       {.camera_enabled = true, .camera_visible = false, .mode = TrayMode::Paused},
       {"item status Paused 00:01:00 (disabled)", "---", "item resume Resume [CommandOrControl+Alt+3]",
        "item stop Stop [CommandOrControl+Alt+2]", "check toggle_camera Show Webcam [CommandOrControl+Alt+6]",
        "item screenshot Screenshot [CommandOrControl+Alt+1]", "---", "item open Open kovane capture"}},
      {"recording without the camera",
       {.camera_enabled = false, .camera_visible = true, .mode = TrayMode::Recording},
       {"item status \u25CF Recording 00:01:00 (disabled)", "---", "item pause Pause [CommandOrControl+Alt+3]",
        "item stop Stop [CommandOrControl+Alt+2]", "item screenshot Screenshot [CommandOrControl+Alt+1]", "---",
        "item open Open kovane capture"}},
      {"saving",
       {.camera_enabled = true, .camera_visible = true, .mode = TrayMode::Saving},
       {"item status Saving recording\u2026 (disabled)", "---", "---", "item open Open kovane capture"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(build_status_menu(app, settings, c.status, "00:01:00")), c.menu);
  }
}

TEST(StatusMenu, ShowsNoLabelsWhenShortcutsAreOffOrUnset) {
  platform_testing::FakeAppHandle app;
  auto off = settings::default_settings();
  off.shortcuts.enabled = false;
  auto unset = settings::default_settings();
  // Clearing one text must remove the label from the pause row alone; the stop row after it keeps
  // Alt+2.
  unset.shortcuts.pause_resume.clear();
  const TrayStatus recording{.mode = TrayMode::Recording};

  for (const auto& item : build_status_menu(app, off, recording, "00:00:00")) {
    SCOPED_TRACE(item.id);
    EXPECT_EQ(item.accelerator, "");
  }
  auto menu = build_status_menu(app, unset, recording, "00:00:00");
  // Rows are addressed by position: status is 0, the separator 1, pause 2 and stop 3. The optional
  // webcam row comes later and cannot shift them.
  EXPECT_EQ(menu[2].id, "pause");
  EXPECT_EQ(menu[2].accelerator, "");
  EXPECT_EQ(menu[3].accelerator, "CommandOrControl+Alt+2");
}

TEST(StatusMenu, DropsALabelTheShellCannotReadWithOneWarning) {
  platform_testing::FakeAppHandle app;
  auto settings = settings::default_settings();
  // "Hyper" is not a modifier the shell knows, so the label is refused while the row itself must
  // stay usable.
  settings.shortcuts.start_stop = "Hyper+Alt+2";
  platform_testing::LogCapture log;

  auto menu = build_status_menu(app, settings, TrayStatus{.mode = TrayMode::Recording}, "00:00:00");

  // An assertion rather than an expectation, because the checks on index 3 mean nothing if another
  // row sits there.
  ASSERT_EQ(menu[3].id, "stop");
  EXPECT_EQ(menu[3].accelerator, "");
  EXPECT_TRUE(menu[3].enabled);
  auto warnings = log.matching("menu shortcut label rejected");
  // Stops the test unless there is exactly one warning, since warnings[0] would be out of range on
  // an empty list.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(
      warnings[0],
      "[kovane_capture_lib::platform::tray][WARN] menu shortcut label rejected for `stop`: unknown modifier Hyper");
}

}  // namespace
}  // namespace kovane::tray
