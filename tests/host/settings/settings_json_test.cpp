#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/settings_json.h"
#include "settings_fixture.h"

namespace kovane::settings {
namespace {

using testing::TempHome;

TEST(SettingsJson, ReadsStoredTextLenientlyAboutPresence) {
  TempHome home;
  const auto defaults = default_settings();
  struct Case {
    const char* name;
    const char* text;
    std::function<void(const Settings&)> check;
  };
  const Case cases[] = {
      {"empty object", "{}", [&](const Settings& s) { EXPECT_EQ(s, defaults); }},
      {"only unknown keys", R"({"future":{"x":[1,{"y":null}]},"Theme":1})",
       [&](const Settings& s) { EXPECT_EQ(s, defaults); }},
      {"empty general", R"({"general":{}})", [&](const Settings& s) { EXPECT_EQ(s, defaults); }},
      {"fps only", R"({"recording":{"fps":60}})",
       [&](const Settings& s) {
         auto expected = defaults;
         expected.recording.fps = 60;
         EXPECT_EQ(s, expected);
       }},
      {"storage with only temp_cleanup takes computed folders", R"({"storage":{"temp_cleanup":"1y"}})",
       [&](const Settings& s) {
         EXPECT_EQ(s.storage.recordings_dir, (home.home() / "Movies/kovane capture Recordings").string());
         EXPECT_EQ(s.storage.file_name_template, "Kovane Recording - {date} {time}");
         EXPECT_EQ(s.storage.temp_cleanup, TempCleanup::Year1);
       }},
      {"shortcuts with only enabled", R"({"shortcuts":{"enabled":false}})",
       [&](const Settings& s) {
         auto expected = default_shortcut_settings();
         expected.enabled = false;
         EXPECT_EQ(s.shortcuts, expected);
       }},
      {"capitalised key is unknown", R"({"appearance":{"Theme":"dark"}})",
       [&](const Settings& s) { EXPECT_EQ(s.appearance.theme, AppearanceTheme::System); }},
      {"enumeration as single-key map", R"({"appearance":{"theme":{"dark":null}}})",
       [&](const Settings& s) { EXPECT_EQ(s.appearance.theme, AppearanceTheme::Dark); }},
      {"integer for a float", R"({"recording":{"keyframe_interval_seconds":2}})",
       [&](const Settings& s) { EXPECT_EQ(s.recording.keyframe_interval_seconds, 2.0); }},
      {"nulls for optionals",
       R"({"recording":{"bitrate_kbps":null,"microphone_id":null},"camera":{"camera_id":null},"on_device":{"caption_language":null}})",
       [&](const Settings& s) { EXPECT_EQ(s, defaults); }},
      {"array form, short", R"({"general":[false,5]})",
       [&](const Settings& s) {
         EXPECT_FALSE(s.general.show_menu_bar_icon);
         EXPECT_EQ(s.general.countdown_seconds, 5);
         EXPECT_TRUE(s.general.show_capture_panel);
       }},
      {"escaped key and value", R"({"teleprompter":{"scr\u0069pt":"a\nb\u00e9"}})",
       [&](const Settings& s) { EXPECT_EQ(s.teleprompter.script, "a\nb\xC3\xA9"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = parse_settings_json(c.text);
    ASSERT_TRUE(read.has_value()) << read.error();
    c.check(*read);
  }
}

TEST(SettingsJson, RefusesWrongTypesWithTheReadersMessage) {
  TempHome home;
  struct Case {
    const char* text;
    const char* message;  // the whole message; a number's position is just past its delimiter
  };
  const Case cases[] = {
      {R"({"general":{"countdown_seconds":3,"countdown_seconds":3}})",
       "duplicate field `countdown_seconds` at line 1 column 56"},
      {R"({"general":{},"general":{}})", "duplicate field `general` at line 1 column 26"},
      {R"({"general":{"countdown_seconds":256}})", "invalid value: integer `256`, expected u8 at line 1 column 36"},
      {R"({"general":{"countdown_seconds":-1}})", "invalid value: integer `-1`, expected u8 at line 1 column 35"},
      {R"({"general":{"countdown_seconds":3.0}})",
       "invalid type: floating point `3.0`, expected u8 at line 1 column 36"},
      {R"({"recording":{"fps":4294967296}})", "invalid value: integer `4294967296`, expected u32 at line 1 column 31"},
      {R"({"recording":{"show_cursor":null}})", "invalid type: null, expected a boolean at line 1 column 32"},
      {R"({"recording":{"fps":null}})", "invalid type: null, expected u32 at line 1 column 24"},
      {R"({"appearance":{"theme":null}})", "invalid type: null, expected string or map at line 1 column 27"},
      {R"({"general":null})", "invalid type: null, expected struct GeneralSettings at line 1 column 15"},
      {"null", "invalid type: null, expected struct Settings at line 1 column 4"},
      {R"({"appearance":{"theme":"Dark"}})",
       "unknown variant `Dark`, expected one of `system`, `light`, `dark` at line 1 column 29"},
      {R"({"screenshots":{"format":"jpg"}})",
       "unknown variant `jpg`, expected one of `png`, `jpeg`, `heic` at line 1 column 30"},
      {R"({"recording":{"container":"avi"}})", "unknown variant `avi`, expected `mp4` or `mov` at line 1 column 31"},
      {R"({"appearance":{"theme":{}}})", "invalid value: map, expected map with a single key at line 1 column 25"},
      {R"({"appearance":{"theme":{"dark":1}}})",
       "invalid type: integer `1`, expected unit variant at line 1 column 33"},
      {R"({"appearance":{"theme":{"dark":null,"light":null}}})",
       "invalid value: map, expected map with a single key at line 1 column 49"},
      {R"({"advanced":[true,false]})", "invalid length 2, expected fewer elements in array at line 1 column 24"},
      {"{}\n x", "trailing characters at line 2 column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto read = parse_settings_json(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.message);
  }
  auto broken = parse_settings_json("{\"general\":{\n\"x\" 1}}");
  ASSERT_FALSE(broken.has_value());
  EXPECT_NE(broken.error().find("at line 2 column"), std::string::npos) << broken.error();
}

TEST(SettingsJson, WritesCompactTextInDeclarationOrderThatReadsBack) {
  TempHome home;
  auto settings = default_settings();
  settings.teleprompter.script = "say \"hi\"\\\n\t\x01 caf\xC3\xA9 / end";
  settings.recording.bitrate_kbps = 8000;
  settings.effects.magnifier_zoom = 2.5;
  auto text = serialize_settings(settings);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(R"({"general":{"show_menu_bar_icon":true,"countdown_seconds":3,)")) << *text;
  EXPECT_NE(text->find(R"("keyframe_interval_seconds":2.0,)"), std::string::npos);
  EXPECT_NE(text->find(R"("script":"say \"hi\"\\\n\t\u0001 caf)"
                       "\xC3\xA9"
                       R"( / end")"),
            std::string::npos);
  EXPECT_NE(text->find(R"("microphone_id":null)"), std::string::npos);
  EXPECT_TRUE(text->ends_with(R"("integrations":{"allow_url_actions":false}})"));
  for (char c : *text) {
    if (c == ' ') continue;  // only inside strings here
    EXPECT_NE(c, '\n');
  }
  auto back = parse_settings_json(*text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, settings);

  settings.storage.recordings_dir = "/bad\xFF";
  auto refused = serialize_settings(settings);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, AppErrorCode::Internal);
  EXPECT_TRUE(refused.error().message.starts_with("Invalid data: "));
}

TEST(SettingsJson, ValueFormSortsKeysAndArgumentReaderVisitsThemInOrder) {
  TempHome home;
  const auto value = settings_to_value(default_settings());
  EXPECT_EQ(value.begin().key(), "advanced");
  EXPECT_EQ(value["camera"].begin().key(), "camera_id");
  EXPECT_EQ(value["recording"]["keyframe_interval_seconds"].dump(), "2.0");
  EXPECT_TRUE(value["recording"]["bitrate_kbps"].is_null());
  EXPECT_EQ(value["screenshots"]["format"], "png");
  auto back = parse_settings_value(value);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, default_settings());

  // Several bad values: the first in ascending key order is named, without a position.
  auto bad = nlohmann::json::parse(R"({"recording":{"fps":"x","codec":"av1"}})");
  auto read = parse_settings_value(bad);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), "unknown variant `av1`, expected one of `h264`, `hevc`, `prores422`");
  EXPECT_EQ(parse_settings_value(nullptr).error(), "invalid type: null, expected struct Settings");
  EXPECT_EQ(parse_settings_value(nlohmann::json::parse(R"({"general":{"countdown_seconds":3.5}})")).error(),
            "invalid type: floating point `3.5`, expected u8");
}

TEST(SettingsJson, CameraOverlayObjectHasExactlyItsFiveKeys) {
  CameraSettings camera;
  camera.enabled = true;
  camera.position = CameraOverlayPosition::TopLeft;
  camera.shape = CameraOverlayShape::RoundedRectangle;
  EXPECT_EQ(camera_overlay_to_value(camera).dump(),
            R"({"camera_id":null,"mirror":true,"position":"top_left","shape":"rounded_rectangle","size":"medium"})");
  EXPECT_EQ(*parse_camera_shape_value(nlohmann::json::parse(R"({"square":null})")), CameraOverlayShape::Square);
  EXPECT_FALSE(parse_camera_shape_value("Square").has_value());
}

TEST(SettingsDefaults, FoldersFollowTheHomeFolderRule) {
  TempHome home;
  ::setenv("HOME", "", 1);
  const auto storage = default_storage_settings();  // empty HOME: the user database's folder, or "/"
  EXPECT_TRUE(storage.recordings_dir.ends_with("/Movies/kovane capture Recordings"));
  ::setenv("HOME", "/", 1);
  EXPECT_EQ(default_storage_settings().screenshots_dir, "/Pictures/kovane capture Shots");
}

TEST(SettingsDefaults, ClearDuplicateShortcutsEmptiesOnlyLaterCollisions) {
  TempHome home;
  auto settings = default_settings();
  settings.shortcuts.screenshot_area = "commandorcontrol+alt+2";  // start_stop, other case
  settings.shortcuts.toggle_dock = "CommandOrControl+Alt+Shift+X";
  settings.shortcuts.open_app = "CommandOrControl+Alt+Shift+X";  // equal among the later ones: kept
  settings.shortcuts.record_area = "CommandOrControl+Alt+3";     // equal among the first five: kept
  const auto cleared = clear_duplicate_shortcuts(settings);
  EXPECT_EQ(cleared.shortcuts.screenshot_area, "");
  EXPECT_EQ(cleared.shortcuts.toggle_dock, "CommandOrControl+Alt+Shift+X");
  EXPECT_EQ(cleared.shortcuts.open_app, "CommandOrControl+Alt+Shift+X");
  EXPECT_EQ(cleared.shortcuts.record_area, "CommandOrControl+Alt+3");
  EXPECT_EQ(cleared.shortcuts.pause_resume, "CommandOrControl+Alt+3");
}

}  // namespace
}  // namespace kovane::settings
