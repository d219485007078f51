/*
 * Pins the JSON forms of the settings: the text kept in the database, the sorted value exchanged
 * with the page, and the spellings of the enumerations. The text reader is lenient about what is
 * absent but strict about types, duplicates and nesting, and its messages carry a position; the
 * value reader gives the same kind of message without one. Writing and reading back must yield the
 * same document. Since the default folders depend on HOME, tests that compare defaults hold a
 * TempHome, which restores the variable afterwards.
 */
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "settings/json_node.h"
#include "settings/settings_json.h"
#include "settings_fixture.h"
#include "support/deep_json.h"

namespace kovane::settings {
namespace {

using testing::TempHome;

TEST(SettingsJson, ReadsStoredTextLenientlyAboutPresence) {
  // Has to come before the defaults are computed, and to outlive the parsing, so that both see the
  // same HOME and produce equal folders.
  TempHome home;
  const auto defaults = default_settings();
  struct Case {
    const char* name;
    const char* text;
    // A std::function and not a plain function pointer, because the checks capture defaults and
    // home.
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
         // One key present in a section must not leave its neighbours empty: the folder still
         // comes from HOME and the template from the defaults.
         EXPECT_EQ(s.storage.recordings_dir, (home.home() / "Videos/kovane capture Recordings").string());
         EXPECT_EQ(s.storage.file_name_template, "Kovane Recording - {date} {time}");
         EXPECT_EQ(s.storage.temp_cleanup, TempCleanup::Year1);
       }},
      {"shortcuts with only enabled", R"({"shortcuts":{"enabled":false}})",
       [&](const Settings& s) {
         // A partial section is filled from that section's own defaults, so turning the shortcuts
         // off keeps every default combination.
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
         // Array elements fill the fields in declaration order: false goes to show_menu_bar_icon,
         // 5 to countdown_seconds, and the missing third element leaves show_capture_panel at its
         // default of true.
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
    // Stops here on a refusal, because the check below dereferences the result.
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
  // Columns count from 1 and mark where the reader stood when it refused. In {"general":null} the
  // null fills columns 12 to 15, so 15 is reported; the number 256 fills columns 33 to 35 and its
  // closing brace gives 36. A repeated key is reported after its second value has been read, even
  // when both values are equal.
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
  // Nesting deeper than 128 levels is refused before a tree is built: the object and 128 arrays.
  const std::string deep = R"({"advanced":)" + std::string(128, '[') + std::string(128, ']') + "}";
  // The prefix {"advanced": takes 12 columns and the brackets follow, so the 128th bracket stands
  // at 12 + 128 = 140. With the outer object it opens level 129, the first one past the limit.
  auto too_deep = parse_settings_json(deep);
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error(), "recursion limit exceeded at line 1 column 140");
  auto broken = parse_settings_json("{\"general\":{\n\"x\" 1}}");
  ASSERT_FALSE(broken.has_value());
  EXPECT_NE(broken.error().find("at line 2 column"), std::string::npos) << broken.error();
}

// The strict reader behind the settings, presets, projects and stored columns stops at the limit
// however deep the text goes on.
TEST(SettingsJson, NestingFarPastTheLimitIsRefusedLikeJustPastIt) {
  // Arrays and objects are tried separately, so that the limit is shown to hold for both kinds of
  // nesting.
  for (const bool objects : {false, true}) {
    for (const std::size_t levels : testing::kDeepLevels) {
      SCOPED_TRACE(::testing::Message() << levels << (objects ? " objects" : " arrays"));
      const std::string nested = testing::nested_json(levels, objects);
      auto settings = parse_settings_json(R"({"advanced":)" + nested + "}");
      ASSERT_FALSE(settings.has_value());
      // Compares just the beginning, because the column differs between arrays, which need one
      // character a level, and objects, which need a key as well.
      EXPECT_TRUE(settings.error().starts_with("recursion limit exceeded at line 1 column ")) << settings.error();
      // The bare text has no object around it, so it is one level shallower than the text given to
      // the settings reader and must pass the limit on its own.
      auto tree = json_text::parse(nested);
      ASSERT_FALSE(tree.has_value());
      EXPECT_TRUE(tree.error().starts_with("recursion limit exceeded")) << tree.error();
    }
  }
}

TEST(SettingsJson, WritesCompactTextInDeclarationOrderThatReadsBack) {
  TempHome home;
  auto settings = default_settings();
  // Mixes a quote, a backslash, a newline, a tab, another control character, a two-byte UTF-8
  // letter and a slash, which the writer has to treat differently.
  settings.teleprompter.script = "say \"hi\"\\\n\t\x01 caf\xC3\xA9 / end";
  settings.recording.bitrate_kbps = 8000;
  settings.effects.magnifier_zoom = 2.5;
  auto text = serialize_settings(settings);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(R"({"general":{"show_menu_bar_icon":true,"countdown_seconds":3,)")) << *text;
  // A whole floating point number keeps its ".0", so it stays recognisable as a fraction type in
  // the text.
  EXPECT_NE(text->find(R"("keyframe_interval_seconds":2.0,)"), std::string::npos);
  EXPECT_NE(text->find(R"("script":"say \"hi\"\\\n\t\u0001 caf)"
                       "\xC3\xA9"
                       R"( / end")"),
            std::string::npos);
  // An unset optional is written as null, not left out, so the text lists the key either way.
  EXPECT_NE(text->find(R"("microphone_id":null)"), std::string::npos);
  EXPECT_TRUE(text->ends_with(R"("integrations":{"allow_url_actions":false}})"));
  for (char c : *text) {
    if (c == ' ') continue;  // only inside strings here
    // The script contains a real newline, so this also proves that it was written in escaped form.
    EXPECT_NE(c, '\n');
  }
  auto back = parse_settings_json(*text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, settings);

  // The byte 0xFF cannot occur in UTF-8. The writer must return an error here instead of producing
  // text that is not valid JSON.
  settings.storage.recordings_dir = "/bad\xFF";
  auto refused = serialize_settings(settings);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, AppErrorCode::Internal);
  EXPECT_TRUE(refused.error().message.starts_with("Invalid data: "));
}

TEST(SettingsJson, ValueFormSortsKeysAndArgumentReaderVisitsThemInOrder) {
  TempHome home;
  const auto value = settings_to_value(default_settings());
  // The value form orders its keys alphabetically, unlike the text form, which follows the
  // declaration order and begins with "general".
  EXPECT_EQ(value.begin().key(), "advanced");
  EXPECT_EQ(value["camera"].begin().key(), "camera_id");
  // The number must stay a floating point value inside the tree; as an integer it would be dumped
  // as "2".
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
  // Sets enabled to show that it does not reach the overlay object, which also omits
  // separate_track. The values not set here come from the defaults of CameraSettings: no camera
  // id, mirrored, medium size.
  CameraSettings camera;
  camera.enabled = true;
  camera.position = CameraOverlayPosition::TopLeft;
  camera.shape = CameraOverlayShape::RoundedRectangle;
  EXPECT_EQ(camera_overlay_to_value(camera).dump(),
            R"({"camera_id":null,"mirror":true,"position":"top_left","shape":"rounded_rectangle","size":"medium"})");
  // A shape may also be given as an object with one key and a null value; the plain spelling below
  // is refused because of its capital letter.
  EXPECT_EQ(*parse_camera_shape_value(nlohmann::json::parse(R"({"square":null})")), CameraOverlayShape::Square);
  EXPECT_FALSE(parse_camera_shape_value("Square").has_value());
}

// Written out by hand from the documented table, so a wrong key, default, spelling or order in
// the code cannot also hide in the expectation.
TEST(SettingsDefaults, DefaultDocumentHasEveryKeyAndDefaultInDeclarationOrder) {
  // Saves the real HOME before the test sets a fixed one directly, and puts it back at the end.
  // The fixed value is needed because the expected text contains full folder paths.
  TempHome home;
  ::setenv("HOME", "/home/tester", 1);
  const std::string expected =
      R"({"general":{"show_menu_bar_icon":true,"countdown_seconds":3,"show_capture_panel":true},)"
      R"("appearance":{"theme":"system","motion":"system"},)"
      R"("recording":{"resolution":"1080p","fps":30,"quality":"high","codec":"h264","container":"mp4",)"
      R"("bitrate_kbps":null,"keyframe_interval_seconds":2.0,"show_cursor":true,"system_audio":true,)"
      R"("microphone":true,"microphone_id":null,"microphone_noise_reduction":false,"show_toolbar":true,)"
      R"("toolbar_compact":false,"hide_app_while_recording":true,"output_gif":false,"gif_fps":15,)"
      R"("gif_max_width":960,"cursor_track":true,"auto_suggest_zooms":false,"smooth_cursor":false,)"
      R"("less_motion":false,"zoom_intensity":"moderate","hide_desktop_icons":false,"hide_menu_bar":false},)"
      R"("camera":{"enabled":false,"camera_id":null,"mirror":true,"position":"bottom_right","shape":"circle",)"
      R"("size":"medium","separate_track":true},)"
      R"("screenshots":{"format":"png","show_cursor":false,"destination":"library","copy_to_clipboard":true,)"
      R"("open_editor_after_capture":true,"ask_area_first":true,"timer_seconds":0,"magnifier":true},)"
      R"("storage":{"recordings_dir":"/home/tester/Videos/kovane capture Recordings",)"
      R"("screenshots_dir":"/home/tester/Pictures/kovane capture Shots",)"
      R"("file_name_template":"Kovane Recording - {date} {time}","temp_cleanup":"30d"},)"
      R"("shortcuts":{"enabled":true,"start_stop":"CommandOrControl+Alt+2","pause_resume":"CommandOrControl+Alt+3",)"
      R"("screenshot":"CommandOrControl+Alt+1","record_area":"CommandOrControl+Alt+4",)"
      R"("toggle_camera":"CommandOrControl+Alt+6","screenshot_area":"CommandOrControl+Alt+5",)"
      R"("toggle_microphone":"CommandOrControl+Alt+7","toggle_system_audio":"CommandOrControl+Alt+8",)"
      R"("toggle_dock":"CommandOrControl+Alt+9","open_app":"CommandOrControl+Alt+0",)"
      R"("toggle_drawing":"CommandOrControl+Alt+Shift+D","pick_colour":"CommandOrControl+Alt+Shift+C"},)"
      R"("effects":{"cursor_highlight":false,"click_effects":false,"magnifier":false,"magnifier_zoom":2.0,)"
      R"("keystrokes":false,"keystrokes_all_keys":false},)"
      R"("notifications":{"enabled":true,"recording_completed":true,"screenshot_saved":false},)"
      R"("advanced":{"show_metrics":false},)"
      R"("teleprompter":{"enabled":false,"script":"","font_size":32,"mirror":false,"mode":"auto",)"
      R"("words_per_minute":140},)"
      R"("on_device":{"captions":false,"caption_language":null,"background_blur":false},)"
      R"("integrations":{"allow_url_actions":false}})";
  // Compares the complete text, so a new setting or a changed default has to be entered in the
  // expected document at its declared position.
  EXPECT_EQ(*serialize_settings(default_settings()), expected);
  // The array form defaults what it leaves out, like the object form.
  EXPECT_EQ(*parse_settings_json("[]"), default_settings());
  // Reading the text and writing it again must give the same bytes, which covers key order and
  // number format as well as the values.
  EXPECT_EQ(*serialize_settings(*parse_settings_json(expected)), expected);
}

// Walks the spellings with a running index and treats that index as the enumerator's value, so E
// must count up from 0 without gaps and the list must follow the declaration order. Each spelling
// is checked in three directions: value to name, string to value, and single-key object to value.
template <class E>
void expect_spellings(std::initializer_list<std::string_view> spellings) {
  std::size_t index = 0;
  for (auto spelling : spellings) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(enum_name(static_cast<E>(index)), spelling);
    auto read = parse_enum_value<E>(nlohmann::json(spelling));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, static_cast<E>(index));
    auto as_map = parse_enum_value<E>(nlohmann::json{{std::string(spelling), nullptr}});
    ASSERT_TRUE(as_map.has_value()) << as_map.error();
    EXPECT_EQ(*as_map, static_cast<E>(index));
    ++index;
  }
  // The loop covers just the spellings it was given; comparing the sizes catches a name that was
  // added to the table but not to the list.
  EXPECT_EQ(EnumSpellings<E>::names.size(), spellings.size());
}

// Position decides the expected value: "1y" is the fourth spelling of TempCleanup, so it must
// belong to the enumerator with value 3. Moving an enumerator without its name breaks the match.
TEST(SettingsEnumerations, SpellingsAreExactAndInDeclarationOrder) {
  expect_spellings<AppearanceTheme>({"system", "light", "dark"});
  expect_spellings<MotionPreference>({"system", "reduce", "full"});
  expect_spellings<RecordingResolution>({"auto", "720p", "1080p", "1440p", "2160p"});
  expect_spellings<VideoQuality>({"low", "medium", "high", "maximum"});
  expect_spellings<VideoCodec>({"h264", "hevc", "prores422"});
  expect_spellings<ContainerFormat>({"mp4", "mov"});
  expect_spellings<ZoomIntensity>({"subtle", "moderate", "intense"});
  expect_spellings<CameraOverlayPosition>({"top_left", "top_right", "bottom_left", "bottom_right"});
  expect_spellings<CameraOverlayShape>({"circle", "rounded_rectangle", "square"});
  expect_spellings<CameraOverlaySize>({"small", "medium", "large"});
  expect_spellings<ImageFormat>({"png", "jpeg", "heic"});
  expect_spellings<ScreenshotDestination>({"library", "clipboard"});
  expect_spellings<TempCleanup>({"never", "30d", "90d", "1y"});
  expect_spellings<TeleprompterMode>({"auto", "manual"});
  // No aliases and no case folding.
  for (const char* alias : {"jpg", "PNG", "Png"}) {
    SCOPED_TRACE(alias);
    EXPECT_FALSE(parse_enum_value<ImageFormat>(nlohmann::json(alias)).has_value());
  }
  // A number is a type error and not an unknown variant, so the message names the accepted forms
  // instead of the spellings.
  EXPECT_EQ(parse_enum_value<ImageFormat>(nlohmann::json(3)).error(),
            "invalid type: integer `3`, expected string or map");
}

TEST(SettingsDefaults, FoldersFollowTheHomeFolderRule) {
  TempHome home;
  ::setenv("HOME", "", 1);
  const auto storage = default_storage_settings();  // empty HOME: the user database's folder, or "/"
  // Checks the ending alone, because the front part depends on the account that runs the test.
  EXPECT_TRUE(storage.recordings_dir.ends_with("/Videos/kovane capture Recordings"));
  ::setenv("HOME", "/", 1);
  // The root folder already ends in a separator, so joining must not produce "//Pictures".
  EXPECT_EQ(default_storage_settings().screenshots_dir, "/Pictures/kovane capture Shots");
  ::setenv("HOME", "/home/tester/", 1);  // no doubled separator
  EXPECT_EQ(default_storage_settings().recordings_dir, "/home/tester/Videos/kovane capture Recordings");
}

// The first five shortcuts, start_stop to toggle_camera, take precedence. A later one, from
// screenshot_area on, is emptied when it equals one of those five, and letter case is ignored in
// the comparison. Collisions inside either group are left alone, so the result can still contain
// equal combinations.
TEST(SettingsDefaults, ClearDuplicateShortcutsEmptiesOnlyLaterCollisions) {
  TempHome home;
  auto settings = default_settings();
  settings.shortcuts.screenshot_area = "commandorcontrol+alt+2";  // start_stop, other case
  settings.shortcuts.toggle_dock = "CommandOrControl+Alt+Shift+X";
  settings.shortcuts.open_app = "CommandOrControl+Alt+Shift+X";  // equal among the later ones: kept
  // Equals the default of pause_resume, which also belongs to the first five, so both must
  // survive.
  settings.shortcuts.record_area = "CommandOrControl+Alt+3";     // equal among the first five: kept
  const auto cleared = clear_duplicate_shortcuts(settings);
  // The empty text marks the shortcut as unset; it does not fall back to the default combination
  // of screenshot_area.
  EXPECT_EQ(cleared.shortcuts.screenshot_area, "");
  EXPECT_EQ(cleared.shortcuts.toggle_dock, "CommandOrControl+Alt+Shift+X");
  EXPECT_EQ(cleared.shortcuts.open_app, "CommandOrControl+Alt+Shift+X");
  EXPECT_EQ(cleared.shortcuts.record_area, "CommandOrControl+Alt+3");
  EXPECT_EQ(cleared.shortcuts.pause_resume, "CommandOrControl+Alt+3");
}

}  // namespace
}  // namespace kovane::settings
