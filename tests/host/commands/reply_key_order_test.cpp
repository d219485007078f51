// Replies whose records list their keys in a fixed order reach the page in that order, nested
// records too, whatever order the native layer or a JSON value would give them: each command
// driven through its handler on a real library, the native answers scripted (in sorted order,
// which is not theirs) except the picture probes, which the real native layer makes.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/prewritten.h"
#include "commands/registry.h"
#include "core/base64.h"
#include "host/core/test_core.h"
#include "host/support/native_exports.h"
#include "host/support/test_pictures.h"
#include "presets/store.h"

namespace kovane::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

// The keys of every object in the order written, nested to `depth` levels (all when negative):
// {a,b:{c,d},e:[{f}]}; an array of records shows its first one.
std::string keys_of(const ordered_json& value, int depth = -1) {
  // Reaching the depth limit gives an empty string, which the caller takes as nothing to add, so a
  // member at the limit appears as its bare name. With depth 1, {"general":{"a":1}} gives
  // {general}.
  if (depth == 0) return "";
  std::string out;
  if (value.is_object()) {
    out = "{";
    for (const auto& [key, member] : value.items()) {
      // The brace is already in the string, so a length above 1 means an earlier key was written
      // and a comma is due.
      if (out.size() > 1) out += ",";
      out += key;
      // A depth of -1 goes on to -2, -3 and so on and never meets the zero test, which is what
      // makes a negative depth unlimited.
      const std::string inner = keys_of(member, depth - 1);
      // Texts, numbers, null and empty arrays give an empty string, so such a member shows its key
      // without a colon. An empty object still gives {} and shows as key:{}.
      if (!inner.empty()) out += ":" + inner;
    }
    return out + "}";
  }
  // Arrays of records only; a list of numbers or texts has no keys.
  if (value.is_array() && !value.empty() && value.front().is_structured()) {
    // Depth is passed on unchanged, so an array does not use up a level: [{"id":1}] at depth 1
    // still gives [{id}]. Later elements are not looked at, so a difference in their keys would go
    // unnoticed.
    return "[" + keys_of(value.front(), depth) + "]";
  }
  // An empty list ends here as well, so a list that should show its records' keys must hold at
  // least one record when the command replies.
  return "";
}

using kovane::testing::png_bytes;

// The keys of the recording JSON, of the screenshot JSON and of the settings' sections.
const std::string kRecording =
    "id,file_path,title,duration_seconds,width,height,fps,codec,bitrate,file_size,audio_enabled,microphone_enabled,"
    "camera_enabled,thumbnail_path,cursor_track_path,cursor_drawn,raw_file_path,zoomed,edit_file_path,camera_track,"
    "camera_track_size,device_kind,keystroke_track";
// Kept apart from kRecording so that a case can put the nested keys of keystroke_track, the last
// key there, between the two. It brings the closing brace; the case supplies the opening one.
const std::string kRecordingEnd = "favorite,status,file_exists,created_at,updated_at}";
// It has a closing brace but no opening one, so the same list serves a plain record, after "{",
// and a tagged one, after "{kind,".
const std::string kScreenshot =
    "id,file_path,title,width,height,file_size,format,thumbnail_path,file_exists,created_at}";
// Section names alone, so it matches only replies read with a depth of 1; a deeper reading would
// add each section's own keys.
const std::string kSettings =
    "{general,appearance,recording,camera,screenshots,storage,shortcuts,effects,notifications,advanced,teleprompter,"
    "on_device,integrations}";
// The list is expected to hold a preset, since an empty one would show as the bare word presets.
// Saving a preset wraps this whole text as the member presets beside the new id.
const std::string kPresetList =
    "{presets:[{id,name,frame:{background:{kind,color},padding,radius,shadow,aspect},"
    "cursor:{draw,smoothing,size,hide_idle_seconds,motion_blur,look},zoom:{less_motion},"
    "export:{preset,container,target_size_mb}}],default_id}";

// Parsing into json sorts the keys, so the order typed here is lost before the command sees it and
// cannot be the source of the order in the reply. The null members (aspect, hide_idle_seconds,
// target_size_mb) are still expected as keys in kPresetList.
const json kStyle = json::parse(R"({"name":"Look",
  "frame":{"background":{"kind":"solid","color":"#112233"},"padding":0.05,"radius":0.02,"shadow":0.3,"aspect":null},
  "cursor":{"draw":true,"smoothing":0.5,"size":1.0,"hide_idle_seconds":null,"motion_blur":false,"look":"system"},
  "zoom":{"less_motion":false},"export":{"preset":"1080p","container":"mp4","target_size_mb":null}})");

// The recording set-up handed to estimate_storage. Its source is display 2, the same id that the
// scripted enumerate_displays answer gives.
const json kConfig = json::parse(R"({"source":{"type":"display","display_id":2},"resolution":"1080p","fps":30,
  "quality":"high","codec":"h264","container":"mp4","bitrate_kbps":null,"keyframe_interval_seconds":2.0,
  "system_audio":false,"microphone":false,"microphone_id":null,"microphone_noise_reduction":false,"show_cursor":true,
  "smooth_cursor":false,"cursor_track":false,"title":null,"camera":null,"effects":null})");

// Gives the test a library in a temporary tree and a native layer that it can script, with a
// helper that runs one command and hands back its reply as text.
class ReplyKeyOrder : public ::testing::Test {
 protected:
  // The members are ready before this body runs, so the core can be given the fixture's own native
  // layer and a preset store here, before any command is called.
  ReplyKeyOrder() {
    t.core->native = native;
    // The store works on the core's own database, so presets saved by one command are found by the
    // next.
    t.core->presets = std::make_shared<presets::PresetStore>(t.core->db);
    // Both folders are moved into the test's tree, where grab() and the test body put their files,
    // instead of being left at their default settings.
    t.edit_settings([&](settings::Settings& s) {
      s.storage.screenshots_dir = (t.tree / "Shots").string();
      s.storage.recordings_dir = (t.tree / "Movies").string();
    });
    for (const auto& dir : {t.tree / "Shots", t.tree / "Movies", t.core->paths.keystroke_tracks_dir}) {
      fs::create_directories(dir);
    }
  }

  // The reply text as the page receives it.
  std::string reply(const std::string& name, json args) {
    // The arguments are moved into the call, and block_on runs the handler to its end, so whatever
    // the command stores is in place when the next case starts.
    Call call(name, std::move(args), t.core);
    auto result = runtime::block_on(find_command(name)->handler(call));
    // A refusal is recorded without stopping, since a fatal assertion cannot be used in a function
    // that returns a value. The text "null" is valid JSON, so the caller's parse succeeds and its
    // key comparison then fails too.
    EXPECT_TRUE(result) << name << ": " << (result ? "" : result.error().json_text);
    return result ? result_text(*result) : std::string("null");
  }

  // A grab the next take_screenshot or finish_scroll_capture answers with.
  void grab(const std::string& name) {
    // The file has to be a real picture, because the picture probes go to the real native layer.
    // Its 4 by 3 pixels agree with the size in the scripted answer.
    const fs::path file = t.tree.write(name, png_bytes(4, 3));
    const json result{{"output_path", file.string()}, {"width", 4}, {"height", 3}, {"file_size", 10}};
    // Both methods get the same answer, so a case only chooses the file name and not which capture
    // command will use it.
    native->answer("take_screenshot", result);
    native->answer("finish_scroll_capture", result);
  }

  kovane::testing::TestCore t;
  std::shared_ptr<kovane::testing::ForwardingInvoker> native = std::make_shared<kovane::testing::ForwardingInvoker>(
      std::set<std::string, std::less<>>{"image_thumbnail", "probe_image", "generate_thumbnail"});
};

// All cases share one library and run in the order of the table, so a later case sees what the
// earlier ones saved, renamed or deleted.
TEST_F(ReplyKeyOrder, EveryRecordComesWithItsKeysInTheirListedOrder) {
  // What the native layer answers (a JSON value here, so its keys come sorted).
  native->answer(
      "enumerate_cameras",
      json::array({{{"id", "cam"}, {"name", "Cam"}, {"model", "m"}, {"is_default", true}, {"kind", "external"}}}));
  // Lists that should show their records' keys hold one record, because the key text of an array
  // is taken from its first element and an empty array would show none.
  native->answer("enumerate_microphones",
                 json::array({{{"id", "mic"}, {"name", "Mic"}, {"is_default", true}, {"transport", "usb"}}}));
  native->answer(
      "enumerate_screen_devices",
      json{{"devices",
            json::array({{{"id", "d"}, {"name", "Phone"}, {"kind", "phone"}, {"width", 1170}, {"height", 2532}}})},
           {"status", "ready"},
           {"guidance", ""}});
  // One answer serves all three thumbnail methods. The replies are expected to carry data_url in
  // place of jpeg_base64, so the command builds its own record and does not pass this one through.
  const json picture{{"jpeg_base64", "AAAA"}, {"width", 320}, {"height", 180}};
  for (const char* method : {"display_thumbnail", "window_thumbnail", "camera_preview_frame"}) {
    native->answer(method, picture);
  }
  // The id 2 is the one that kConfig, the display thumbnail and the take_screenshot requests name,
  // so a lookup by id finds this display.
  native->answer("enumerate_displays", json::parse(R"([{"id":2,"name":"Screen","width":1920,"height":1080,
    "pixel_width":1920,"pixel_height":1080,"scale_factor":1,"refresh_rate":60,"is_main":true,
    "frame":{"x":0,"y":0,"width":1920,"height":1080}}])"));
  native->answer("check_permissions", json{{"screen_recording", "granted"},
                                           {"microphone", "granted"},
                                           {"camera", "granted"},
                                           {"input_monitoring", "granted"}});
  native::SystemInfo info;
  // Both capture abilities are switched on in the core's system information before any of the
  // capture cases run.
  info.supports_screenshot_manager = info.supports_screen_capture_kit = true;
  t.core->system->set(info);

  // The library: a recording with a keystroke track, and a screenshot.
  const fs::path track = t.core->paths.keystroke_tracks_dir / "rec-1.jsonl";
  // The tree's write takes a path relative to its root, hence the conversion. The single key press
  // at 1.5 seconds gives get_keystroke_labels a label with a step to show, and its id 7 is the one
  // set_keystrokes hides later.
  t.tree.write(fs::relative(track, t.tree.root()).string(), "{\"t\":1.5,\"id\":7,\"k\":\"Ctrl\"}\n");
  // The content is not a movie; the row below only needs a file at its path.
  const fs::path movie = t.tree.write("Movies/Quarterly review.mp4", "capture");
  // Columns left out of the insert keep their defaults, yet their keys must still appear in the
  // reply. Inside the track, hidden is empty and baked is null, so both show as bare names.
  t.sql(
      "INSERT INTO recordings (id, file_path, title, created_at, updated_at, status, keystroke_track) VALUES "
      "('rec-1', '" +
      movie.string() +
      "', 'Quarterly review', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z', 'completed', "
      "'{\"path\":\"" +
      track.string() + "\",\"shown\":true,\"hidden\":[],\"baked\":null}')");
  // A real picture, since get_screenshot_data has to report its width and height and turn it into
  // a data URL.
  const fs::path shot = t.tree.write("Shots/Shot.png", png_bytes(4, 3));
  t.sql(
      "INSERT INTO screenshots (id, file_path, title, width, height, file_size, format, created_at) VALUES "
      "('shot-1', '" +
      shot.string() + "', 'Shot', 4, 3, 10, 'png', '2026-01-01T00:00:00.000Z')");

  // Not known until save_style_preset has run. The cases refer to this variable by reference, so
  // they read the value at their turn and not while the table is built.
  std::string preset_id;
  // One command with its expected key text. The arguments come from a function, so a case can use
  // what earlier cases left behind.
  struct Case {
    std::string command;
    std::function<json()> args;
    std::string want;
    int depth = -1;
    std::function<void()> before = [] {};
    std::string member = "";  // only this member of the reply
  };
  // Wraps arguments that are known in advance. The inner lambda keeps its own copy, because the
  // parameter is gone once this returns.
  const auto fixed = [](json args) { return [args] { return args; }; };
  const std::string thumbnail = "{data_url,width,height}";
  // The order of the rows matters. The search runs before the recording is renamed, and a preset
  // is saved, listed, made the default and then deleted, each step relying on the one before.
  const Case cases[] = {
      {"list_cameras", fixed(json::object()), "[{id,name,model,is_default,kind}]"},
      {"list_microphones", fixed(json::object()), "[{id,name,is_default,transport}]"},
      {"list_screen_devices", fixed(json::object()), "{devices:[{id,name,kind,width,height}],status,guidance}"},
      {"get_display_thumbnail", fixed({{"display_id", 2}, {"max_width", 320}}), thumbnail},
      {"get_window_thumbnail", fixed({{"window_id", 7}, {"max_width", 320}}), thumbnail},
      {"get_camera_preview_frame", fixed({{"camera_id", nullptr}, {"mirror", false}}), thumbnail},
      {"estimate_storage", fixed({{"config", kConfig}}),
       "{bytes_per_minute,available_bytes,estimated_minutes_available,level,output_width,output_height,bitrate,"
       "camera_track_bytes_per_minute}"},
      {"take_screenshot", fixed({{"request", {{"source", {{"type", "display"}, {"display_id", 2}}}}}}),
       "{kind," + kScreenshot, -1, [&] { grab("Shots/Taken.png"); }},
      {"take_screenshot",
       fixed({{"request", {{"source", {{"type", "display"}, {"display_id", 2}}}, {"destination", "clipboard"}}}}),
       "{kind}", -1, [&] { grab("cache/clipboard/Grab.png"); }},
      {"finish_scroll_capture", fixed(json::object()), "{kind," + kScreenshot, -1, [&] { grab("Shots/Tall.png"); }},
      // The program's own "has_original" follows the listed keys.
      {"get_screenshot_data", fixed({{"id", "shot-1"}}), "{data_url,width,height,document_json,has_original}"},
      {"save_annotated_screenshot",
       fixed({{"id", "shot-1"}, {"png_base64", base64_encode(png_bytes(8, 6))}, {"mode", "copy"}}), "{" + kScreenshot},
      {"search", fixed({{"query", "quarterly"}}), "[{kind,recording_id,screenshot_id,title,snippet,start_seconds}]"},
      {"rename_recording", fixed({{"id", "rec-1"}, {"title", "Quarterly review 2"}}),
       "{" + kRecording + ":{path,shown,hidden,baked}," + kRecordingEnd},
      {"set_recording_favorite", fixed({{"id", "rec-1"}, {"favorite", true}}),
       "{" + kRecording + ":{path,shown,hidden,baked}," + kRecordingEnd},
      {"get_keystroke_labels", fixed({{"id", "rec-1"}}), "{labels:[{id,start,end,text,steps:[{t,text}]}]}"},
      {"set_keystrokes", fixed({{"id", "rec-1"}, {"shown", true}, {"hidden", json::array({7})}}),
       "{" + kRecording + ":{path,shown,hidden,baked}," + kRecordingEnd},
      {"get_settings", fixed(json::object()), kSettings, 1},
      {"get_settings", fixed(json::object()), "{show_menu_bar_icon,countdown_seconds,show_capture_panel}", -1, [] {},
       "general"},
      {"reset_settings", fixed(json::object()), kSettings, 1},
      {"update_settings",
       [&] {
         // Sends the current settings back unchanged. Parsing into json sorts the sections, so a
         // handler that merely echoed its input would fail against kSettings.
         return json{{"settings", json::parse(reply("get_settings", json::object()))}};
       },
       kSettings, 1},
      {"save_style_preset", fixed({{"id", nullptr}, {"content", kStyle}}), "{presets:" + kPresetList + ",id}"},
      {"list_style_presets", fixed(json::object()), kPresetList},
      {"set_default_style_preset",
       [&] {
         // Runs after this case's before step, which has just filled in the id.
         return json{{"id", preset_id}};
       },
       kPresetList, -1,
       [&] {
         // Reads the id from the command's own reply; the preset saved two cases earlier is the
         // first in the list.
         preset_id = json::parse(reply("list_style_presets", json::object()))["presets"][0]["id"].get<std::string>();
       }},
      {"delete_style_preset",
       [&] {
         // The id is still the one found for the previous case. With that preset gone the list is
         // empty, so the expected text shows presets without any nested keys.
         return json{{"id", preset_id}};
       },
       "{presets,default_id}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Must come before c.args(), which may read what this step stores, as with preset_id.
    c.before();
    const std::string text = reply(c.command, c.args());
    // ordered_json keeps the members as the text has them, where json would sort them and hide the
    // order under test. With exceptions off, bad text gives a discarded value that the next line
    // reports.
    auto read = ordered_json::parse(text, nullptr, false);
    ASSERT_FALSE(read.is_discarded()) << text;
    // Assignment takes its argument by value, so the member is copied out before the object that
    // holds it is replaced.
    if (!c.member.empty()) read = read[c.member];
    // Only the first 400 characters are printed on a failure, as a reply with a data URL can be
    // very long.
    EXPECT_EQ(keys_of(read, c.depth), c.want) << text.substr(0, 400);
  }
}

}  // namespace
}  // namespace kovane::commands
