/*
 * Drives the settings commands by name, the way the page does, and checks the reply, the stored
 * row, the events and the calls that reach the native side. The fixture turns a name and JSON
 * arguments into a finished reply, or into the message of a rejection. Two plain tests first pin
 * the grammar of key combinations and its agreement with the shell's own parser. The remaining
 * tests cover reading, updating and resetting the document, choosing a folder, and suspending the
 * global shortcuts.
 */
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "host/core/test_core.h"
#include "host/settings/dialog_app_handle.h"
#include "host/settings/settings_fixture.h"
#include "platform/shortcuts.h"
#include "settings/accelerator.h"
#include "settings/settings_json.h"
#include "shell/accelerator.h"

namespace kovane::settings {
namespace {

using nlohmann::json;

class SettingsCommands : public ::testing::Test {
 protected:
  // Finds the handler by name and blocks until it has finished, which also keeps the local call
  // alive for as long as the handler uses it. The name must be a registered command, because the
  // lookup result is dereferenced without a check.
  commands::CommandResult invoke(const std::string& name, json args = json::object()) {
    commands::Call call(name, std::move(args), test.core);
    auto result = runtime::block_on(commands::find_command(name)->handler(call));
    // Read back as the page reads the reply.
    if (result) *result = nlohmann::json::parse(commands::result_text(*result));
    return result;
  }
  // The AppError message, or the plain text of an argument rejection.
  std::string rejection(const commands::CommandResult& result) {
    // Records a failure for an unexpected success but still returns an empty text, so the caller's
    // comparison fails too instead of reading an error that is not there.
    EXPECT_FALSE(result.has_value());
    if (result) return "";
    auto value = json::parse(result.error().json_text);
    // A rejected argument arrives as a bare JSON string, while an AppError arrives as an object
    // with a "message" key.
    return value.is_string() ? value.get<std::string>() : value["message"].get<std::string>();
  }
  // Starts from the settings in force at the time of the call, so earlier edits are carried along
  // and change needs to touch only the keys under test. The result is the full argument object
  // with the document under "settings".
  json settings_arg(const std::function<void(json&)>& change) {
    json value = settings_to_value(settings_snapshot(*test.core));
    change(value);
    return {{"settings", value}};
  }

  testing::TempHome home;  // before the core: the default folders follow it
  testing::TestCore test;
  testing::DialogAppHandle dialogs;
};

// Blanks around the plus signs, any letter case of a modifier and a key without a modifier are
// accepted. Refused are a combination without a key, an empty part as in "Ctrl++2", a second key,
// an unknown modifier and a function key past F24.
TEST(Accelerators, FollowTheShortcutParserRules) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"CommandOrControl+Alt+2", true},
      {"Ctrl + Shift + Space", true},
      {"super+F12", true},
      {"Alt+ArrowUp", true},
      {"CmdOrCtrl+/", true},
      {"A", true},
      {"CommandOrControl+Alt", false},
      {"Ctrl++2", false},
      {"Ctrl+A+B", false},
      {"Hyper+A", false},
      {"Ctrl+F25", false},
      {"Ctrl+", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_valid_accelerator(c.text), c.valid);
  }
}

// A combination the settings accept must also be one the shell can grab, or a saved shortcut
// would only ever be logged as not registered.
TEST(Accelerators, EveryKeyTheSettingsAcceptCanBeGrabbed) {
  std::vector<std::string> keys = {"Space",
                                   "Enter",
                                   "Return",
                                   "Tab",
                                   "Backspace",
                                   "Delete",
                                   "Del",
                                   "Escape",
                                   "Esc",
                                   "Insert",
                                   "Home",
                                   "End",
                                   "PageUp",
                                   "PageDown",
                                   "Up",
                                   "Down",
                                   "Left",
                                   "Right",
                                   "ArrowUp",
                                   "ArrowDown",
                                   "ArrowLeft",
                                   "ArrowRight",
                                   "PrintScreen",
                                   "CapsLock",
                                   "NumLock",
                                   "ScrollLock",
                                   "Pause",
                                   "Plus",
                                   "Minus",
                                   "Equal",
                                   "Comma",
                                   "Period",
                                   "Slash",
                                   "Backslash",
                                   "Semicolon",
                                   "Quote",
                                   "Backquote",
                                   "BracketLeft",
                                   "BracketRight",
                                   "NumpadAdd",
                                   "NumpadSubtract",
                                   "NumpadMultiply",
                                   "NumpadDivide",
                                   "NumpadDecimal",
                                   "NumpadEnter",
                                   "NumpadEqual",
                                   "AudioVolumeUp",
                                   "AudioVolumeDown",
                                   "AudioVolumeMute",
                                   "MediaPlayPause",
                                   "MediaTrackNext",
                                   "MediaTrackPrevious",
                                   "KeyQ",
                                   "Digit4"};
  // Adds F1 to F24 and Numpad0 to Numpad9; F24 is the upper end because the table above refuses
  // F25.
  for (int n = 1; n <= 24; ++n) keys.push_back("F" + std::to_string(n));
  for (int n = 0; n <= 9; ++n) keys.push_back("Numpad" + std::to_string(n));
  // Runs over the printable ASCII characters from '!' to '~', letters in both cases included. The
  // plus sign is left out because it separates the parts; the list names that key "Plus". The
  // counter stops at 0x7F, which still fits a signed char.
  for (char c = 0x21; c <= 0x7E; ++c) {
    if (c != '+') keys.emplace_back(1, c);
  }
  for (const auto& key : keys) {
    const auto text = "CommandOrControl+Shift+" + key;
    SCOPED_TRACE(text);
    // Stops at the first key the settings refuse, since the comparison with the shell's parser
    // means something only for accepted text.
    ASSERT_TRUE(is_valid_accelerator(text));
    auto grabbed = shell::parse_accelerator_text(text);
    EXPECT_TRUE(grabbed.has_value()) << grabbed.error();
  }
}

TEST_F(SettingsCommands, GetAnswersTheDefaultsOnAFirstStart) {
  auto got = invoke("get_settings");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*parse_settings_value(*got), default_settings());
}

TEST_F(SettingsCommands, UpdateRefusesBadDocumentsAndKeepsThePreviousOne) {
  struct Case {
    const char* name;
    json args;
    std::string message;
  };
  // The arguments are all built before a command runs, so each starts from the defaults. The first
  // four cases fail while the argument is read and carry the "invalid args" prefix; the last three
  // are well-formed documents that validation refuses with a plain sentence.
  const Case cases[] = {
      {"missing key", json::object(),
       "invalid args `settings` for command `update_settings`: command update_settings missing required key settings"},
      {"null document",
       {{"settings", nullptr}},
       "invalid args `settings` for command `update_settings`: invalid type: null, expected struct Settings"},
      {"null section", settings_arg([](json& v) { v["general"] = nullptr; }),
       "invalid args `settings` for command `update_settings`: invalid type: null, expected struct GeneralSettings"},
      {"fraction for an integer", settings_arg([](json& v) { v["general"]["countdown_seconds"] = 3.5; }),
       "invalid args `settings` for command `update_settings`: invalid type: floating point `3.5`, expected u8"},
      {"first bad combination in field order", settings_arg([](json& v) {
         // Switching the shortcuts off does not exempt them from validation: the bad combinations
         // below must still be refused.
         v["shortcuts"]["enabled"] = false;
         v["shortcuts"]["pick_colour"] = "Ctrl+";
         // Set after pick_colour here, yet it is the one reported, because pause_resume comes
         // earlier in the field order.
         v["shortcuts"]["pause_resume"] = "Alt+Shift";
       }),
       "The Pause/Resume shortcut \"Alt+Shift\" isn't a valid key combination."},
      {"equal combinations", settings_arg([](json& v) { v["shortcuts"]["open_app"] = "CommandOrControl+Alt+2"; }),
       "Each shortcut must be different."},
      {"folder outside the home folder", settings_arg([](json& v) { v["storage"]["recordings_dir"] = "/etc"; }),
       "Choose a folder inside your home folder or on an external volume."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rejection(invoke("update_settings", c.args)), c.message);
    // No row exists before the first case, so a missing row after each case proves that the
    // refusal wrote nothing.
    EXPECT_EQ(testing::row(*test.core->db, "settings"), std::nullopt);
    EXPECT_TRUE(test.host->events_named("settings://changed").empty());
  }
  EXPECT_EQ(*parse_settings_value(*invoke("get_settings")), default_settings());
}

TEST_F(SettingsCommands, UpdateStoresTheNormalisedDocumentAndShowsTheDockWhenSwitchedOn) {
  // The panel has to start switched off, otherwise the update below would not be a change from off
  // to on.
  test.edit_settings([](Settings& s) { s.general.show_capture_panel = false; });
  // A dismissed panel would stay away, so switching the setting on has to clear this flag as well.
  test.core->capture_panel_dismissed = true;
  auto updated = invoke("update_settings", settings_arg([](json& v) {
                          v["general"]["show_capture_panel"] = true;
                          v["recording"]["gif_fps"] = 12;
                        }));
  ASSERT_TRUE(updated.has_value()) << updated.error().json_text;
  // The 12 that was sent comes back as 15: the value is normalised, not refused, and the reply and
  // the row both carry the adjusted number.
  EXPECT_EQ((*updated)["recording"]["gif_fps"], 15);
  EXPECT_EQ(test.host->events_named("settings://changed").size(), 2u);  // the update, then the dock switch
  EXPECT_FALSE(test.core->capture_panel_dismissed);
  EXPECT_FALSE(test.native->calls_of("show_capture_panel").empty());
  EXPECT_EQ(parse_settings_json(*testing::row(*test.core->db, "settings"))->recording.gif_fps, 15u);
}

TEST_F(SettingsCommands, UpdateTakesDefaultsForWhatASectionLeavesOutAndAnnouncesTheStoredDocument) {
  std::filesystem::create_directories(home.home() / "Clips");
  // These values differ from the defaults on purpose. If the update merged into the stored
  // document, the countdown would stay at 5 and the folder at Clips, and the comparison with
  // expected would fail.
  test.edit_settings([&](Settings& s) {
    s.general.countdown_seconds = 5;
    s.recording.fps = 24;
    s.storage.recordings_dir = (home.home() / "Clips").string();
  });
  // Sections and keys that are sent replace what is stored; anything left out takes its default,
  // not the stored value, and keys that name no field are ignored at every level.
  auto updated = invoke("update_settings", {{"settings",
                                             {{"general", {{"show_menu_bar_icon", false}}},
                                              {"recording", {{"fps", 60}, {"future", true}}},
                                              {"future_section", {{"x", 1}}}}}});
  ASSERT_TRUE(updated.has_value()) << updated.error().json_text;
  auto expected = default_settings();
  expected.general.show_menu_bar_icon = false;
  expected.recording.fps = 60;
  // The reply, the store and the row are compared separately, since each could hold a different
  // stage of the document.
  EXPECT_EQ(*parse_settings_value(*updated), expected);
  EXPECT_EQ(settings_snapshot(*test.core), expected);
  EXPECT_EQ(*parse_settings_json(*testing::row(*test.core->db, "settings")), expected);
  auto events = test.host->events_named("settings://changed");
  // Exactly one event also shows that edit_settings, used above to prepare the state, announces
  // nothing itself.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, settings_to_value(expected));
  // The payload is a JSON value with sorted keys, so it begins with "advanced" although the stored
  // text begins with "general".
  EXPECT_EQ(events[0].payload.begin().key(), "advanced");
  EXPECT_EQ(test.host->shortcut_applications, 1);

  // The same document again is stored and announced again.
  ASSERT_TRUE(invoke("update_settings", {{"settings", *updated}}).has_value());
  EXPECT_EQ(test.host->events_named("settings://changed").size(), 2u);
}

TEST_F(SettingsCommands, UpdateSwitchingTheDockOffHidesItUnlessARecordingRuns) {
  // Built once and sent twice. The first send changes the setting from on to off; the second
  // repeats the same document while a session runs.
  auto off = settings_arg([](json& v) { v["general"]["show_capture_panel"] = false; });
  ASSERT_TRUE(invoke("update_settings", off).has_value());
  // One event here, against two when the panel is switched on.
  EXPECT_EQ(test.host->events_named("settings://changed").size(), 1u);
  EXPECT_EQ(test.native->calls_of("hide_capture_panel").size(), 1u);
  EXPECT_TRUE(test.native->calls_of("show_capture_panel").empty());
  EXPECT_FALSE(settings_snapshot(*test.core).general.show_capture_panel);

  test.start_session("s1");
  ASSERT_TRUE(invoke("update_settings", off).has_value());
  // With a recording running, the same "off" document shows the panel instead of hiding it, so the
  // show count rises to one and the hide count stays at one.
  EXPECT_EQ(test.native->calls_of("show_capture_panel").size(), 1u);
  EXPECT_EQ(test.native->calls_of("hide_capture_panel").size(), 1u);
}

TEST_F(SettingsCommands, ResetRestoresDefaultsAndLeavesOtherRowsAlone) {
  // Places an unrelated row in the same table, so that a reset which emptied the table would be
  // noticed.
  ASSERT_TRUE(put_app_setting(*test.core->db, "style_presets", R"({"presets":[],"default_id":null})"));
  test.edit_settings([](Settings& s) {
    s.shortcuts.start_stop = "Ctrl+Alt+R";
    s.storage.recordings_dir = "/Volumes/Elsewhere";
  });
  auto reset = invoke("reset_settings");
  ASSERT_TRUE(reset.has_value());
  EXPECT_EQ(*parse_settings_value(*reset), default_settings());
  EXPECT_EQ(test.host->events_named("settings://changed").size(), 1u);
  EXPECT_EQ(testing::row(*test.core->db, "style_presets"), R"({"presets":[],"default_id":null})");
}

TEST_F(SettingsCommands, ChooseDirectoryOpensAtTheNearestFolderAndChecksTheChoice) {
  std::filesystem::create_directories(home.home() / "Movies");
  // Only Movies exists, so the dialog has to climb from "yet" past "not" to reach a folder it can
  // open.
  test.edit_settings([&](Settings& s) { s.storage.recordings_dir = (home.home() / "Movies/not/yet").string(); });
  EXPECT_EQ(rejection(invoke("choose_directory", {{"kind", "Recordings"}})),
            "invalid args `kind` for command `choose_directory`: unknown variant `Recordings`, expected `recordings` "
            "or `screenshots`");
  // The answer must be set before the command is invoked, because invoke returns only after the
  // handler has finished. No path stands for a cancelled dialog, which is a successful null reply
  // and not an error.
  dialogs.answer(std::nullopt);
  auto cancelled = invoke("choose_directory", {{"kind", "recordings"}});
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_TRUE(cancelled->is_null());
  EXPECT_EQ(dialogs.asked().back().directory, home.home() / "Movies");
  EXPECT_EQ(dialogs.asked().back().title, "Choose where to save recordings");

  // The picked folder passes through the same home-or-external-volume rule as a folder sent with
  // update_settings, and gives the same message.
  dialogs.answer(std::filesystem::path("/etc"));
  EXPECT_EQ(rejection(invoke("choose_directory", {{"kind", "screenshots"}})),
            "Choose a folder inside your home folder or on an external volume.");
  EXPECT_EQ(dialogs.asked().back().title, "Choose where to save screenshots");
  dialogs.answer(home.home() / "Movies");
  auto chosen = invoke("choose_directory", {{"kind", "screenshots"}});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, (home.home() / "Movies").string());
  // Choosing returns the path but does not save it; the folder changes only when the page sends an
  // update.
  EXPECT_EQ(settings_snapshot(*test.core).storage.screenshots_dir, default_settings().storage.screenshots_dir);
}

TEST_F(SettingsCommands, ShortcutsChangedWhileSuspendedAreRegisteredOnResume) {
  auto registry = std::make_shared<shortcuts::ShortcutRegistry>();
  shortcuts::manage_registry(registry);
  // Continues with the pointer that registry_state() hands out, so the checks below look at the
  // registry the commands use.
  registry = shortcuts::registry_state();
  ASSERT_TRUE(invoke("set_global_shortcuts_suspended", {{"suspended", true}}).has_value());
  EXPECT_TRUE(registry->suspended());
  // No default uses this combination, so finding it after the resume shows that the current
  // settings were registered and not those from before the suspension.
  test.edit_settings([](Settings& s) { s.shortcuts.start_stop = "CommandOrControl+Alt+Shift+R"; });
  auto resumed = invoke("set_global_shortcuts_suspended", {{"suspended", false}});
  ASSERT_TRUE(resumed.has_value());
  EXPECT_TRUE(resumed->is_null());
  EXPECT_FALSE(registry->suspended());
  EXPECT_TRUE(registry->lookup("CommandOrControl+Alt+Shift+R").has_value());
  EXPECT_EQ(rejection(invoke("set_global_shortcuts_suspended", {{"suspended", "yes"}})),
            "invalid args `suspended` for command `set_global_shortcuts_suspended`: invalid type: string \"yes\", "
            "expected a boolean");
}

}  // namespace
}  // namespace kovane::settings
