/*
 * Exercises the two checks that settings pass through: validate_settings for a whole Settings
 * value and validate_folder for a single path. Each table changes one input at a time and compares
 * the exact sentence that comes back, so the limits, the wording and the precedence of the rules
 * are all pinned. The tests create a TempHome first, and the folder tests set up their
 * directories, links and environment variables under it before the first check runs, because the
 * verdict on a path depends on all three.
 */
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "settings/validation.h"
#include "settings_fixture.h"

namespace kovane::settings {
namespace {

using testing::TempHome;

// The first case breaks two rules at once, a countdown of 4 and a timer of 7, and expects the
// countdown's sentence. The second sets only the timer to 7 and gets the timer's own sentence,
// which proves that the first result came from the order of the rules and not from a lenient timer
// rule.
TEST(ValidateSettings, RefusesOutOfRangeValuesInRuleOrder) {
  TempHome home;
  struct Case {
    const char* name;
    std::function<void(Settings&)> change;
    const char* message;  // empty: accepted
  };
  // Limits are tried on both sides: 499 and 200001 kbps are refused while 500 and 200000 pass, so
  // the bounds are inclusive. NaN needs its own case because it compares false with every number,
  // so a test written as "below the minimum or above the maximum" would let it through.
  const Case cases[] = {
      {"countdown before timer",
       [](Settings& s) {
         s.general.countdown_seconds = 4;
         s.screenshots.timer_seconds = 7;
       },
       "Countdown must be 0, 3, or 5 seconds."},
      {"timer", [](Settings& s) { s.screenshots.timer_seconds = 7; },
       "The screenshot timer must be off, 3, 5, or 10 seconds."},
      {"fps", [](Settings& s) { s.recording.fps = 25; }, "Frame rate must be 24, 30, or 60 FPS."},
      {"bitrate 499", [](Settings& s) { s.recording.bitrate_kbps = 499; },
       "Bitrate must be between 500 and 200,000 kbps."},
      {"bitrate 200001", [](Settings& s) { s.recording.bitrate_kbps = 200001; },
       "Bitrate must be between 500 and 200,000 kbps."},
      {"bitrate 500", [](Settings& s) { s.recording.bitrate_kbps = 500; }, ""},
      {"bitrate 200000", [](Settings& s) { s.recording.bitrate_kbps = 200000; }, ""},
      {"keyframe 0.49", [](Settings& s) { s.recording.keyframe_interval_seconds = 0.49; },
       "Keyframe interval must be between 0.5 and 10 seconds."},
      {"keyframe 10.01", [](Settings& s) { s.recording.keyframe_interval_seconds = 10.01; },
       "Keyframe interval must be between 0.5 and 10 seconds."},
      {"keyframe nan", [](Settings& s) { s.recording.keyframe_interval_seconds = std::nan(""); },
       "Keyframe interval must be between 0.5 and 10 seconds."},
      {"keyframe 0.5 and 10", [](Settings& s) { s.recording.keyframe_interval_seconds = 10; }, ""},
      {"template 121 chars", [](Settings& s) { s.storage.file_name_template = std::string(121, 'a'); },
       "The file name template must be 1\u2013120 characters."},
      {"template of spaces", [](Settings& s) { s.storage.file_name_template = "   "; },
       "The file name template must be 1\u2013120 characters."},
      {"template 120 multi-byte chars",
       [](Settings& s) {
         // The default template is cleared because the loop appends. Each pass adds one character
         // of three UTF-8 bytes, giving 120 characters in 360 bytes, so the case passes only while
         // the limit counts characters and not bytes.
         s.storage.file_name_template.clear();
         for (int i = 0; i < 120; ++i) s.storage.file_name_template += "\xE6\x97\xA5";
       },
       ""},
      {"accelerator of 65 bytes", [](Settings& s) { s.shortcuts.toggle_dock = " " + std::string(65, 'A') + " "; },
       "The Show/Hide Dock shortcut is invalid."},
      {"two equal shortcuts", [](Settings& s) { s.shortcuts.open_app = "commandorcontrol+alt+2"; },
       "Each shortcut must be different."},
      {"two empty shortcuts",
       [](Settings& s) {
         // An empty text and a lone space both mean "no shortcut" once trimmed, and the rule that
         // shortcuts must differ leaves such entries out.
         s.shortcuts.open_app = "";
         s.shortcuts.toggle_dock = " ";
       },
       ""},
      {"disabled shortcuts are checked too",
       [](Settings& s) {
         // Turning shortcuts off doesn't skip the comparison. The copied default has to be a real
         // accelerator for this to be refused, as two empty ones are accepted.
         s.shortcuts.enabled = false;
         s.shortcuts.pick_colour = s.shortcuts.toggle_drawing;
       },
       "Each shortcut must be different."},
      {"script over 50000 chars", [](Settings& s) { s.teleprompter.script = std::string(50001, 'x'); },
       "A teleprompter script can be up to 50,000 characters."},
      {"caption language with a leading hyphen", [](Settings& s) { s.on_device.caption_language = "-en"; },
       "Choose the captions language again."},
      {"caption language with underscore", [](Settings& s) { s.on_device.caption_language = "en_US"; },
       "Choose the captions language again."},
      {"caption language of 36 bytes", [](Settings& s) { s.on_device.caption_language = std::string(36, 'a'); },
       "Choose the captions language again."},
      {"caption language non-ASCII", [](Settings& s) { s.on_device.caption_language = "fr\xC3\xA9"; },
       "Choose the captions language again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Defaults are built anew for each case, so a change made by one case can't leak into the
    // next.
    auto settings = default_settings();
    c.change(settings);
    auto result = validate_settings(settings);
    // Converting to std::string compares the text; comparing the two pointers would say nothing
    // about an empty message.
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(result.has_value()) << result.error().message;
    } else {
      // A wrongly accepted case ends the test here, since the lines below read an error that would
      // not exist.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().code, AppErrorCode::InvalidRequest);
      EXPECT_EQ(result.error().message, c.message);
    }
  }
}

// Covers values that are tidied instead of refused: texts are trimmed, blank optional ids become
// nullopt and numbers outside their range are moved into it. Assertions read the returned copy
// `v`, not the input `s`.
TEST(ValidateSettings, NormalisesWithoutRefusing) {
  TempHome home;
  auto s = default_settings();
  s.recording.microphone_id = "   ";
  // Device ids are the exception to trimming. A blank one is dropped, but one with content keeps
  // its outer spaces, as changing it could stop it from matching the device's own id.
  s.camera.camera_id = "  cam 1  ";
  s.storage.file_name_template = "  {date} clip  ";
  s.shortcuts.start_stop = "  CommandOrControl+Alt+2 ";
  // A GIF rate of 12 comes back as 15 and a width of 1000 as 960, so unlike the video frame rate
  // these are adjusted without an error.
  s.recording.gif_fps = 12;
  s.recording.gif_max_width = 1000;
  s.effects.magnifier_zoom = 5;
  s.teleprompter.font_size = 8;
  s.teleprompter.words_per_minute = 1000;
  s.on_device.caption_language = "  en-US ";
  auto v = validate_settings(s);
  ASSERT_TRUE(v.has_value()) << v.error().message;
  EXPECT_EQ(v->recording.microphone_id, std::nullopt);
  EXPECT_EQ(v->camera.camera_id, "  cam 1  ");
  EXPECT_EQ(v->storage.file_name_template, "{date} clip");
  EXPECT_EQ(v->shortcuts.start_stop, "CommandOrControl+Alt+2");
  EXPECT_EQ(v->recording.gif_fps, 15u);
  EXPECT_EQ(v->recording.gif_max_width, 960u);
  EXPECT_EQ(v->effects.magnifier_zoom, 3.0);
  EXPECT_EQ(v->teleprompter.font_size, 16u);
  EXPECT_EQ(v->teleprompter.words_per_minute, 300u);
  EXPECT_EQ(v->on_device.caption_language, "en-US");

  // The same settings go through again to reach the other end of the zoom range, 1 becoming 1.5
  // where 5 became 3, and to show that a blank language turns into nullopt instead of failing the
  // language rule.
  s.effects.magnifier_zoom = 1;
  s.on_device.caption_language = "   ";
  v = validate_settings(s);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->effects.magnifier_zoom, 1.5);
  EXPECT_EQ(v->on_device.caption_language, std::nullopt);
  // Clamping can't repair NaN, so it gets a fallback of 2.0, which is neither end of the range.
  s.effects.magnifier_zoom = std::nan("");
  EXPECT_EQ(validate_settings(s)->effects.magnifier_zoom, 2.0);
}

TEST(ValidateFolder, AppliesTheFolderRules) {
  TempHome home;
  namespace fs = std::filesystem;
  // The cases append to this text, so they are spelled with the same home prefix that the rules
  // compare against.
  const auto h = home.home().string();
  fs::create_directories(home.home() / "Movies");
  std::ofstream(home.home() / "file.txt") << "x";
  fs::create_directories(home.outside() / "elsewhere");
  // The link's own path lies inside the home folder but its target doesn't, so a check of the text
  // alone would accept it. The inner link below is the counterpart whose target stays inside.
  fs::create_directory_symlink(home.outside() / "elsewhere", home.home() / "escape");
  fs::create_directory_symlink(home.home() / "Movies", home.home() / "inner-link");
  // Links inside the allowed places that lead into reserved folders.
  fs::create_directories(home.home() / ".ssh");
  fs::create_directories(home.home() / "Videos");
  // Both the link and its target are inside the home folder here, so only comparing the resolved
  // path with the reserved folders catches it.
  fs::create_directory_symlink(home.home() / ".ssh", home.home() / "Videos" / "keys");
  fs::create_directories(home.home() / "conf");
  fs::create_directory_symlink(home.home() / "conf", home.home() / "settings-link");
  // The user's own configuration, data and cache folders, here outside the hidden folders.
  home.set_env("XDG_CONFIG_HOME", h + "/conf");
  // "/share" is reserved through this variable, yet the "/shared" case passes: folders are
  // compared by whole path components, not by leading characters.
  home.set_env("XDG_DATA_HOME", h + "/share");
  home.set_env("XDG_CACHE_HOME", h + "/cache");

  struct Case {
    // Owned text with a length, because one case has a NUL in the middle and a C string would end
    // at "/a".
    std::string path;
    const char* message;  // empty: accepted
  };
  const Case cases[] = {
      {"", "Choose a valid folder."},
      {"   ", "Choose a valid folder."},
      {"/" + std::string(1100, 'a'), "Choose a valid folder."},
      {std::string("/a\0b", 4), "Choose a valid folder."},
      {"~/Movies", "The folder path must be absolute."},
      {h + "/../x", "The folder path cannot contain '.' or '..'."},
      {h, "Choose a folder inside your home folder or on an external volume."},
      {"/etc", "Choose a folder inside your home folder or on an external volume."},
      {h + "/.ssh", "That folder is reserved by the system."},
      {h + "/.gnupg/keys", "That folder is reserved by the system."},
      {h + "/.config/x", "That folder is reserved by the system."},
      {h + "/.local/share/Trash", "That folder is reserved by the system."},
      {h + "/.cache", "That folder is reserved by the system."},
      {h + "/conf", "That folder is reserved by the system."},
      {h + "/share/com.kovane.capture/media", "That folder is reserved by the system."},
      {h + "/cache/thumbnails", "That folder is reserved by the system."},
      {h + "/shared", ""},
      {h + "/Library/x", ""},
      {h + "/Videos.ssh", ""},
      {h + "/file.txt", "That path is not a folder."},
      {h + "/escape", "That folder links outside the allowed locations."},
      {h + "/inner-link", ""},
      {h + "/Videos/keys", "That folder is reserved by the system."},
      {h + "/Videos/keys/new", "That folder is reserved by the system."},
      {h + "/settings-link", "That folder is reserved by the system."},
      {h + "/settings-link/kovane", "That folder is reserved by the system."},
      {h + "/Movies", ""},
      {h + "/./Movies//", ""},
      {h + "/Not Yet/Made", ""},
      // A folder that does not exist yet is checked through its nearest existing parent.
      {h + "/escape/new/deeper", "That folder links outside the allowed locations."},
      {"/Volumes/Drive/Clips", "Choose a folder inside your home folder or on an external volume."},
      // Where removable drives are mounted here.
      {"/media/usb/Clips", ""},
      {"/run/media/me/Drive", ""},
      {"/mnt", ""},
      {"/mnt/backup/Clips", ""},
      {"/mediafake/Clips", "Choose a folder inside your home folder or on an external volume."},
      {"/run/user/0", "Choose a folder inside your home folder or on an external volume."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = validate_folder(c.path);
    if (std::string(c.message).empty()) {
      ASSERT_TRUE(result.has_value()) << result.error().message;
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().code, AppErrorCode::InvalidPath);
      EXPECT_EQ(result.error().message, c.message);
    }
  }
  // Outer spaces are removed from the returned path, not just ignored while checking.
  EXPECT_EQ(*validate_folder("  " + h + "/Movies  "), h + "/Movies");
}

// With HOME at "/", "/etc" is no longer outside the home folder, so it now gets the reserved
// sentence where the table above expects the outside one. The root itself is still refused, just
// as the home folder itself is.
TEST(ValidateFolder, WithoutAHomeFolderEverythingBelowTheRootIsInside) {
  TempHome home;
  home.set_env("HOME", "/");
  EXPECT_TRUE(validate_folder("/srv/clips").has_value());
  EXPECT_EQ(validate_folder("/").error().message, "Choose a folder inside your home folder or on an external volume.");
  for (const char* system : {"/etc", "/usr/share", "/proc/1", "/sys", "/dev/shm", "/.hidden"}) {
    SCOPED_TRACE(system);
    EXPECT_EQ(validate_folder(system).error().message, "That folder is reserved by the system.");
  }
}

}  // namespace
}  // namespace kovane::settings
