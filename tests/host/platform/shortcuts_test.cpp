/*
 * Exercises the binding of global key combinations to actions, using a fake application handle and
 * a captured log in place of a real desktop. Registration writes to two places, the handle that
 * owns the key grabs and a ShortcutRegistry that maps each combination to its action, so the tests
 * check both. A key event takes the reverse path: on_shortcut finds the text in the registry and
 * starts the action on a core. Suspension state lives in the same registry, which is why a sync
 * made between suspend and resume has no effect until the resume.
 */
#include "platform/shortcuts.h"

#include <gtest/gtest.h>

#include "fake_app_handle.h"
#include "log_capture.h"
#include "test_core.h"

namespace kovane::shortcuts {
namespace {

using actions::Action;
using settings::ShortcutSettings;

// Compares the handle's list in order, so reordering the binding table fails this test even if
// each combination still works. The order follows the table, not the digits: Alt+2 comes first and
// Alt+1 third.
TEST(RegisterShortcuts, BindsEveryConfiguredCombinationToItsAction) {
  platform_testing::FakeAppHandle app;
  ShortcutRegistry registry;
  platform_testing::LogCapture log;

  auto failures = register_shortcuts(app, registry, settings::default_shortcut_settings());

  EXPECT_TRUE(failures.empty());
  // Registration clears earlier grabs exactly once, even on a registry that has never been filled.
  EXPECT_EQ(app.unregister_calls, 1);
  const std::vector<std::string> in_table_order{
      "CommandOrControl+Alt+2", "CommandOrControl+Alt+3",       "CommandOrControl+Alt+1",
      "CommandOrControl+Alt+4", "CommandOrControl+Alt+6",       "CommandOrControl+Alt+5",
      "CommandOrControl+Alt+7", "CommandOrControl+Alt+8",       "CommandOrControl+Alt+9",
      "CommandOrControl+Alt+0", "CommandOrControl+Alt+Shift+D", "CommandOrControl+Alt+Shift+C"};
  EXPECT_EQ(app.registered, in_table_order);
  for (const auto& binding : bindings()) {
    SCOPED_TRACE(binding.label);
    // binding.field is a pointer to member, so the expected text is read from the settings by the
    // same table that registration walks.
    EXPECT_EQ(registry.lookup(settings::default_shortcut_settings().*binding.field), binding.action);
  }
  EXPECT_EQ(log.matching("shortcuts: 12 registered, 0 failed").size(), 1u);
}

// One bad binding must cost only itself: of 12 defaults, 11 stay registered in each failing case.
// A cleared text is a deliberate "no shortcut" and lowers the count without being reported as a
// failure.
TEST(RegisterShortcuts, ReportsEachBindingThatCannotBeRegistered) {
  struct Case {
    std::string_view name;
    std::function<void(ShortcutSettings&, platform_testing::FakeAppHandle&)> arrange;
    std::size_t registered;
    std::vector<std::string> failures;
  };
  // The last case gives open_app the text that start_stop already has, in lower case. Comparison
  // ignores case, the earlier table entry keeps the combination, and the message quotes the text
  // as it was typed.
  const Case cases[] = {
      {"shortcuts off", [](ShortcutSettings& s, auto&) { s.enabled = false; }, 0, {}},
      {"one text cleared", [](ShortcutSettings& s, auto&) { s.toggle_drawing.clear(); }, 11, {}},
      {"unreadable text",
       [](ShortcutSettings& s, auto&) { s.toggle_drawing = "CommandOrControl+Alt+Draw"; },
       11,
       {"Draw on Screen: unknown key Draw"}},
      {"held by another application",
       [](ShortcutSettings&, platform_testing::FakeAppHandle& app) {
         app.held_elsewhere.insert("CommandOrControl+Alt+7");
       },
       11,
       {"Microphone: the combination is held by another application"}},
      {"one combination twice",
       [](ShortcutSettings& s, auto&) { s.open_app = "commandorcontrol+alt+2"; },
       11,
       {"Open kovane capture: commandorcontrol+alt+2 is already used by another shortcut"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_testing::FakeAppHandle app;
    auto shortcuts = settings::default_shortcut_settings();
    c.arrange(shortcuts, app);
    ShortcutRegistry registry;

    EXPECT_EQ(register_shortcuts(app, registry, shortcuts), c.failures);
    EXPECT_EQ(app.registered.size(), c.registered);
    // The count acts as a condition: with 0 registered the lookup must be empty, otherwise Alt+2
    // must still start recording, also when a second binding asked for it.
    EXPECT_EQ(registry.lookup("CommandOrControl+Alt+2"),
              c.registered ? std::optional(Action::ToggleRecording) : std::nullopt);
  }
}

TEST(RegisterShortcuts, LogsNothingWhenShortcutsAreOff) {
  platform_testing::FakeAppHandle app;
  ShortcutRegistry registry;
  register_shortcuts(app, registry, settings::default_shortcut_settings());
  auto off = settings::default_shortcut_settings();
  off.enabled = false;
  // Capturing starts after the first registration, so the summary line of that call cannot be
  // mistaken for output of the second.
  platform_testing::LogCapture log;

  EXPECT_TRUE(register_shortcuts(app, registry, off).empty());

  // Switching shortcuts off has to undo the earlier registration in both the handle and the
  // registry, not just skip a new one.
  EXPECT_TRUE(app.registered.empty());
  EXPECT_EQ(registry.lookup("CommandOrControl+Alt+2"), std::nullopt);
  EXPECT_TRUE(log.matching("registered").empty());
}

TEST(Suspension, DefersChangesUntilResumeAndThenAppliesTheLastOne) {
  platform_testing::FakeAppHandle app;
  ShortcutRegistry registry;
  sync_shortcuts(app, registry, settings::default_shortcut_settings());
  platform_testing::LogCapture log;

  // Suspending releases the grabs and empties the lookup, so combinations pressed while Settings
  // records one do not start actions.
  EXPECT_TRUE(set_suspended(app, registry, true, settings::default_shortcut_settings()).empty());
  EXPECT_TRUE(registry.suspended());
  EXPECT_TRUE(app.registered.empty());
  EXPECT_EQ(registry.lookup("CommandOrControl+Alt+2"), std::nullopt);

  auto first = settings::default_shortcut_settings();
  first.start_stop = "CommandOrControl+Alt+F1";
  auto last = settings::default_shortcut_settings();
  last.start_stop = "CommandOrControl+Alt+F2";
  // Both calls report no failures because nothing is attempted yet; each one logs its own
  // deferral, hence the two lines expected below.
  EXPECT_TRUE(sync_shortcuts(app, registry, first).empty());
  EXPECT_TRUE(sync_shortcuts(app, registry, last).empty());
  EXPECT_TRUE(app.registered.empty());
  EXPECT_EQ(log.matching("shortcuts: deferred while Settings is recording; will apply on resume").size(), 2u);

  // The defaults passed here differ from the deferred settings on purpose. F2 being bound
  // afterwards shows that the pending settings win over the argument, and F1 being unbound shows
  // that only the latest pending set is kept.
  EXPECT_TRUE(set_suspended(app, registry, false, settings::default_shortcut_settings()).empty());
  EXPECT_FALSE(registry.suspended());
  EXPECT_EQ(registry.lookup("CommandOrControl+Alt+F2"), Action::ToggleRecording);
  EXPECT_EQ(registry.lookup("CommandOrControl+Alt+F1"), std::nullopt);
  EXPECT_EQ(log.matching("shortcuts: suspended while Settings records a combination").size(), 1u);
  EXPECT_EQ(log.matching("shortcuts: resuming after recording").size(), 1u);
}

TEST(Suspension, ResumeWithoutPendingUsesTheCurrentSettingsAndReturnsFailures) {
  platform_testing::FakeAppHandle app;
  ShortcutRegistry registry;
  set_suspended(app, registry, true, settings::default_shortcut_settings());
  auto current = settings::default_shortcut_settings();
  current.pick_colour = "CommandOrControl+Alt+Shift+P";
  // Alt+0 is the default for open_app, so the resume has one failure to return while the changed
  // pick_colour binding still takes effect.
  app.held_elsewhere.insert("CommandOrControl+Alt+0");

  auto failures = set_suspended(app, registry, false, current);

  EXPECT_EQ(failures, std::vector<std::string>{"Open kovane capture: the combination is held by another application"});
  EXPECT_EQ(registry.lookup("CommandOrControl+Alt+Shift+P"), Action::PickColour);
}

TEST(OnShortcut, StartsTheBoundActionOnPressOnly) {
  platform_testing::FakeAppHandle app;
  ShortcutRegistry registry;
  register_shortcuts(app, registry, settings::default_shortcut_settings());
  auto [core, host] = platform_testing::make_test_core();
  platform_testing::LogCapture log;

  // Of these four events only the last may act. A release is ignored, a null core starts nothing,
  // and an unbound combination yields just a warning, so a single "pressed" line is expected.
  on_shortcut(registry, core, "CommandOrControl+Alt+0", shell::ShortcutState::Released);
  on_shortcut(registry, nullptr, "CommandOrControl+Alt+0", shell::ShortcutState::Pressed);
  on_shortcut(registry, core, "CommandOrControl+Alt+Shift+Z", shell::ShortcutState::Pressed);
  on_shortcut(registry, core, "CommandOrControl+Alt+0", shell::ShortcutState::Pressed);

  // The action runs as a detached task, so its navigation can arrive after on_shortcut returns.
  // The host's mutex guards the list against that task, both while polling and in the final
  // comparison.
  ASSERT_TRUE(platform_testing::eventually([&] {
    std::lock_guard lock(host->mutex);
    return !host->navigations.empty();
  }));
  EXPECT_EQ(log.matching("shortcut pressed -> OpenApp").size(), 1u);
  EXPECT_EQ(log.matching("[WARN] shortcut fired with no action bound: CommandOrControl+Alt+Shift+Z").size(), 1u);
  std::lock_guard lock(host->mutex);
  EXPECT_EQ(host->navigations, std::vector<std::optional<std::string>>{std::nullopt});
}

}  // namespace
}  // namespace kovane::shortcuts
