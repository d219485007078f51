/*
 * Pins how a video edit document is checked and tidied before use, and how trim points are
 * resolved against a recording's length. Most cases are written as JSON, parsed into VideoEdits
 * and passed to validate_edits with a time window; the result is either the first broken rule's
 * sentence or a normalised document. Non-finite numbers are set directly in memory instead. The
 * last test joins both halves through check_export_edits, which resolves the trim, derives the
 * window from it and checks the edits over that window.
 */
#include <sys/stat.h>

#include <cmath>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host/core/temp_tree.h"
#include "video/edit_checks.h"
#include "video/edits_json.h"

namespace kovane::video {
namespace {

using nlohmann::json;

// Documents are written as JSON; "@IMAGE" and "@MUSIC" stand for real files of the fixture.
class EditChecks : public ::testing::Test {
 protected:
  // The files have to exist before any document naming them is checked, because the rules look at
  // the disk.
  EditChecks() {
    image_ = tree_.write("bg.png").string();
    music_ = tree_.write("music.m4a").string();
  }

  // Puts real paths in place of the marks. Each search starts again from the beginning and stops
  // when the mark is gone, so a path must not contain a mark itself. Paths are inserted without
  // JSON escaping, so they must not hold quotes or backslashes either.
  std::string expand(std::string text) const {
    for (auto [mark, path] : {std::pair{"@IMAGE", &image_}, std::pair{"@MUSIC", &music_}}) {
      for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
        text.replace(at, std::string_view(mark).size(), *path);
      }
    }
    return text;
  }
  // A document that can't be parsed is reported as a failure and replaced by empty edits, which
  // lets the remaining cases of a table run.
  VideoEdits read(const std::string& text) const {
    auto edits = parse_video_edits_value(json::parse(expand(text)));
    EXPECT_TRUE(edits) << edits.error();
    return edits.value_or(VideoEdits{});
  }
  // Gives the refusal's sentence, or an empty text when the edits are accepted, so a table can
  // state both outcomes in one column. Unless told otherwise, the window runs from 0 to 10
  // seconds.
  std::string message(const std::string& text, double start = 0, double end = 10) const {
    auto checked = validate_edits(read(text), start, end);
    if (checked) return "";
    EXPECT_EQ(checked.error().code, AppErrorCode::InvalidRequest);
    return checked.error().message;
  }

  testing::TempTree tree_;
  std::string image_;
  std::string music_;
};

// Spelled as an object, while many cases below write the same rectangle as [x, y, width, height];
// the parser takes both forms.
const std::string kZoomRect = R"({"x":0,"y":0,"width":0.5,"height":0.5})";
// The default padding of 0.1 makes the frame change the picture. With padding, radius and shadow
// all 0 and no device, a valid frame would be removed.
std::string frame_with(const std::string& background,
                       const std::string& rest = R"("padding":0.1,"radius":0,"shadow":0)") {
  return R"({"frame":{"background":)" + background + "," + rest + "}}";
}
// Repeats one title `count` times. The list opens with exactly 11 characters, {"titles":[ , which
// is why a case below can insert one more title at offset 11, and offset 1 is the place for
// another member before the list.
std::string titles(int count, const std::string& title) {
  std::string out = R"({"titles":[)";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + title;
  return out + "]}";
}
// Joins with commas and puts none before the first item, so a count of 2 gives [a,a] and 0 gives
// [].
std::string items(int count, const std::string& item) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) out += (i ? "," : "") + item;
  return out + "]";
}
std::string list_of(const char* key, int count, const std::string& item) {
  return "{\"" + std::string(key) + "\":" + items(count, item) + "}";
}

// Where a document breaks two rules, the expected sentence shows which is checked first: speed 5
// with volume 2 reports the speed. Together such cases fix the order of speed before volume, crop
// before cuts, titles before frame, marks before cursor, camera before fades and music before
// captions. Reordering the checks changes what the user reads even if the same documents are
// refused.
TEST_F(EditChecks, RefusesTheFirstBrokenRuleWithItsSentence) {
  struct Case {
    const char* name;
    // Owned text, because the longer documents are put together at run time by the helpers above.
    std::string document;
    const char* message;
  };
  // Most cases sit just past a limit. The cut [0.2, 9.9] leaves 0.2 + 0.1 = 0.3 seconds of the 10,
  // under the required half second. The crop starting at 0.95 with width 0.1 ends at 1.05. An
  // arrow's last two numbers are an offset from its tail, so one from 0.9 with offset 0.2 has its
  // head at 1.1, outside the picture. The zoom of 0.5 by 0.500002 is refused, while the
  // normalising test accepts 0.5 by 0.5000005, so the tolerance lies between those differences.
  const Case cases[] = {
      {"speed below", R"({"speed":0.2})", "Speed must be between 0.25\u00d7 and 4\u00d7."},
      {"volume above", R"({"volume":1.5})", "Volume must be between 0% and 100%."},
      {"speed before volume", R"({"speed":5,"volume":2})", "Speed must be between 0.25\u00d7 and 4\u00d7."},
      {"crop past the edge", R"({"crop":[0.95,0,0.1,1]})",
       "The crop must stay inside the video and keep at least 10% of each side."},
      {"crop too narrow", R"({"crop":[0,0,0.09,1]})",
       "The crop must stay inside the video and keep at least 10% of each side."},
      {"cut backwards", R"({"cuts":[[5,2]]})", "A deleted segment has an invalid range."},
      {"cut leaving too little", R"({"cuts":[[0.2,9.9]]})",
       "Deleting these segments would leave less than half a second of video."},
      {"crop before cuts", R"({"cuts":[[5,2]],"crop":[0,0,0,0]})",
       "The crop must stay inside the video and keep at least 10% of each side."},
      {"21 titles, one in the window",
       titles(20, R"({"text":"a","start":20,"end":21,"position":"top","size":"small"})")
           .replace(11, 0, R"({"text":"a","start":1,"end":2,"position":"top","size":"small"},)"),
       "A video can have up to 20 titles."},
      {"title of spaces", titles(1, R"({"text":"   ","start":1,"end":2,"position":"top","size":"small"})"),
       "Each title needs 1\u2013120 characters of text."},
      {"title of 121 characters",
       titles(1, R"({"text":")" + std::string(121, 'x') + R"(","start":1,"end":2,"position":"top","size":"small"})"),
       "Each title needs 1\u2013120 characters of text."},
      {"title too short", titles(1, R"({"text":"a","start":1,"end":1.1,"position":"top","size":"small"})"),
       "Each title must be on screen for at least 0.2 seconds."},
      {"frame padding", frame_with(R"({"kind":"solid","color":"#zzzzzz"})", R"("padding":0.3,"radius":0,"shadow":0)"),
       "Frame padding and corner rounding must be between 0% and 25%."},
      {"frame shadow", frame_with(R"({"kind":"transparent"})", R"("padding":0,"radius":0,"shadow":2)"),
       "The frame shadow must be between 0% and 100%."},
      {"frame aspect", frame_with(R"({"kind":"transparent"})", R"("padding":0,"radius":0,"shadow":0,"aspect":6)"),
       "The frame shape must be between 1:5 and 5:1."},
      {"gradient angle", frame_with(R"({"kind":"gradient","from":"#000000","to":"#ffffff","angle":400})"),
       "The gradient angle must be between 0 and 360 degrees."},
      {"image path relative", frame_with(R"({"kind":"image","path":"bg.png"})"), "Choose the background image again."},
      {"image path of spaces", frame_with(R"({"kind":"image","path":"  "})"), "Choose the background image again."},
      {"image path after a space", frame_with(R"({"kind":"image","path":" @IMAGE"})"),
       "Choose the background image again."},
      {"image blur", frame_with(R"({"kind":"image","path":"@IMAGE","blur":2})"),
       "The background blur must be between 0% and 100%."},
      {"frame colour", frame_with(R"({"kind":"gradient","from":"#000000","to":"#fffff","angle":0})"),
       "Frame colours must be written as #rrggbb."},
      {"51 zooms", list_of("zooms", 51, "[1,2," + kZoomRect + R"(,"smooth"])"), "A video can have up to 50 zooms."},
      {"zoom shape", R"({"zooms":[[1,2,[0,0,0.5,0.500002],"smooth"]]})",
       "A zoom must keep the video's shape, so its width and height must match."},
      {"zoom size", R"({"zooms":[[1,2,[0,0,0.1,0.1],"smooth"]]})",
       "A zoom must keep between 20% and 100% of the frame."},
      {"zoom place", R"({"zooms":[[1,2,[0.6,0,0.5,0.5],"smooth"]]})", "A zoom must stay inside the video."},
      {"zoom length", R"({"zooms":[[1,1.3,[0,0,0.5,0.5],"smooth"]]})", "Each zoom must last at least 0.4 seconds."},
      {"zooms overlap", R"({"zooms":[[1.5,3,[0,0,0.5,0.5],"smooth"],[1,2,[0,0,0.5,0.5],"smooth"]]})",
       "Zooms can't overlap."},
      {"51 speed regions", list_of("speed_regions", 51, "[1,2,2]"), "A video can have up to 50 speed regions."},
      {"speed region length", R"({"speed_regions":[[1,1.1,2]]})", "Each speed region must last at least 0.2 seconds."},
      {"speed region speed", R"({"speed_regions":[[1,2,5]]})",
       "A speed region must be between 0.25\u00d7 and 4\u00d7."},
      {"speed regions overlap", R"({"speed_regions":[[1,2,2],[1.5,3,2]]})", "Speed regions can't overlap."},
      {"51 marks", list_of("regions", 51, R"(["blur",1,2,[0,0,0.5,0.5]])"),
       "A video can have up to 50 blurs, boxes and labels."},
      {"mark length", R"({"regions":[["blur",1,1.1,[0,0,0.5,0.5]]]})",
       "Each mark on the video must last at least 0.2 seconds."},
      {"arrow head outside", R"({"regions":[["arrow",1,2,[0.9,0.5,0.2,0],"#ff0000"]]})",
       "An arrow must stay inside the video."},
      {"arrow without length", R"({"regions":[["arrow",1,2,[0.5,0.5,0.005,0],"#ff0000"]]})",
       "An arrow needs some length."},
      {"box too small", R"({"regions":[["rect",1,2,[0.5,0.5,0.004,0.5],"#ff0000"]]})",
       "A box on the video is too small to see."},
      {"box outside", R"({"regions":[["rect",1,2,[0.6,0.5,0.5,0.5],"#ff0000"]]})",
       "A box on the video must stay inside it."},
      {"rect without colour", R"({"regions":[["rect",1,2,[0,0,0.5,0.5]]]})",
       "A box, arrow, highlight, label or solid redaction needs a colour."},
      {"blur with a bad colour", R"({"regions":[["blur",1,2,[0,0,0.5,0.5],"red"]]})",
       "Colours must be written as #rrggbb."},
      {"label of spaces", R"({"regions":[["text",1,2,[0,0,0.5,0.5],"#ffffff"," "]]})",
       "Each label needs 1\u2013120 characters of text."},
      {"cursor size", R"({"cursor":{"draw":false,"smoothing":0,"size":4}})",
       "Cursor size must be between 0.5\u00d7 and 3\u00d7."},
      {"cursor smoothing", R"({"cursor":{"draw":true,"smoothing":2}})",
       "Cursor smoothing must be between 0% and 100%."},
      {"cursor hiding", R"({"cursor":{"draw":true,"smoothing":0,"hide_idle_seconds":11}})",
       "The cursor can hide after 0.5 to 10 seconds of stillness."},
      {"camera place", R"({"camera":[[1.2,0.5,0.2],"circle",true,0,false]})", "The camera must stay inside the video."},
      {"camera size", R"({"camera":[[0.5,0.5,0.0799],"circle",true,0,false]})",
       "The camera can be between 8% and 60% of the video's height."},
      {"camera shadow", R"({"camera":[[0.5,0.5,0.2],"circle",true,2,false]})",
       "The camera shadow must be between 0% and 100%."},
      {"camera transition", R"({"camera":[[0.5,0.5,0.2],"circle",true,0,false,[],1.5]})",
       "A layout change can take up to 1 second."},
      {"51 camera layouts",
       R"({"camera":[[0.5,0.5,0.2],"circle",true,0,false,)" + items(51, R"([1,2,"overlay"])") + "]}",
       "A video can have up to 50 camera layouts."},
      {"camera layout length", R"({"camera":[[0.5,0.5,0.2],"circle",true,0,false,[[1,1.01,"camera_full"]]]})",
       "Each camera layout needs a start and an end."},
      {"camera layouts overlap",
       R"({"camera":[[0.5,0.5,0.2],"circle",true,0,false,[[1,2,"camera_full"],[1.5,3,"screen_only"]]]})",
       "Camera layouts can't overlap."},
      {"camera blur", R"({"camera":[[0.5,0.5,0.2],"circle",true,0,false,[],0.3,[0.04]]})",
       "The background blur must be between 5% and 100%."},
      {"fade in", R"({"fades":{"fade_in":10.5}})", "A fade in or out of the sound can last up to 10 seconds."},
      {"cut fade", R"({"fades":{"cut_fade":0.6}})", "The fade at cuts can last up to half a second."},
      {"music path empty before volume", R"({"music":{"path":"","volume":5}})", "Choose the background music again."},
      {"music volume", R"({"music":{"path":"@MUSIC","volume":1.5}})", "The music volume must be between 0% and 100%."},
      {"music fade", R"({"music":{"path":"@MUSIC","volume":1,"fade_out":31}})",
       "The music can fade in or out over up to 30 seconds."},
      {"music offset", R"({"music":{"path":"@MUSIC","volume":1,"offset":-1}})",
       "The music's start point must be zero or later."},
      {"duck amount", R"({"music":{"path":"@MUSIC","volume":1,"duck":{"amount":2}}})",
       "Lowering the music under the voice must be between 0% and 100%."},
      {"duck threshold", R"({"music":{"path":"@MUSIC","volume":1,"duck":{"amount":0.5,"threshold_db":-5}}})",
       "The voice level must be between \u221260 and \u221210 dB."},
      {"5,001 captions", R"({"captions":)" + list_of("segments", 5001, R"([1,2,"a"])") + "}",
       "A recording can have up to 5,000 captions."},
      {"caption length", R"({"captions":{"segments":[[1,1.04,"a"]]}})",
       "Each caption must be on screen for at least 0.05 seconds."},
      {"caption text", R"({"captions":{"segments":[[1,2,")" + std::string(301, 'x') + R"("]]}})",
       "A caption can be up to 300 characters. Split it in two."},
      {"captions overlap", R"({"captions":{"segments":[[2.5,4,"b"],[1,3,"a"]]}})",
       "Two captions overlap. Move one so each starts after the one before ends."},
      // The order of the members: the first one checked decides.
      {"titles before frame",
       titles(1, R"({"text":"","start":1,"end":2,"position":"top","size":"small"})")
           .replace(1, 0, R"("frame":{"background":{"kind":"transparent"},"padding":1,"radius":0,"shadow":0},)"),
       "Each title needs 1\u2013120 characters of text."},
      {"marks before cursor", R"({"regions":[["rect",1,2,[0,0,0.5,0.5]]],"cursor":{"draw":true,"smoothing":5}})",
       "A box, arrow, highlight, label or solid redaction needs a colour."},
      {"camera before fades", R"({"camera":[[2,0.5,0.2],"circle",true,0,false],"fades":{"fade_in":99}})",
       "The camera must stay inside the video."},
      {"music before captions", R"({"music":{"path":"/","volume":1},"captions":{"segments":[[1,1.01,"a"]]}})",
       "Choose the background music again."},
  };
  // Rules apply to the document as given, before anything is dropped. The 21 titles are too many
  // even though 20 of them start at second 20, past the window, and a cursor size of 4 is refused
  // although a cursor that isn't drawn would be removed.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(message(c.document), c.message);
  }
}

// JSON has no spelling for them, but a document built in memory can hold them.
TEST(EditChecksOfNumbers, RefusesNumbersThatAreNotFinite) {
  // NaN compares false with everything, so a rule that only asks whether a value is too small or
  // too large never refuses it. Infinity needs care too, as clipping to the window could turn it
  // into an ordinary end time.
  const double nan = std::nan("");
  struct Case {
    const char* name;
    // Edits the structure directly, since these values can't come through the JSON path that the
    // fixture uses.
    std::function<void(VideoEdits&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"speed", [&](VideoEdits& e) { e.speed = nan; }, "Speed must be between 0.25\u00d7 and 4\u00d7."},
      {"volume", [&](VideoEdits& e) { e.volume = INFINITY; }, "Volume must be between 0% and 100%."},
      {"crop",
       [&](VideoEdits& e) {
         e.crop = CropRect{0, 0, nan, 1};
       },
       "The crop must stay inside the video and keep at least 10% of each side."},
      {"cut",
       [&](VideoEdits& e) {
         // Clipped to the window first, this cut would become an ordinary one from 1 to 10, so the
         // range has to be checked before clipping.
         e.cuts = {{1, INFINITY}};
       },
       "A deleted segment has an invalid range."},
      {"title",
       [&](VideoEdits& e) {
         e.titles = {{"a", nan, 2, {}, {}}};
       },
       "Each title must be on screen for at least 0.2 seconds."},
      {"zoom",
       [&](VideoEdits& e) {
         // A broken rectangle has its own sentence, and it comes ahead of the rule that width and
         // height must match, which NaN would also break.
         e.zooms = {{1, 2, {0, 0, 0.5, nan}, {}}};
       },
       "A zoom has an invalid position."},
      {"speed region",
       [&](VideoEdits& e) {
         // The speed is what's wrong, yet the length sentence is expected: finiteness is tested
         // together with the length, ahead of the speed range.
         e.speed_regions = {{1, 2, nan}};
       },
       "Each speed region must last at least 0.2 seconds."},
      {"mark",
       [&](VideoEdits& e) {
         // An end of minus infinity also makes the mark too short, but the position sentence is
         // expected, so finiteness is tested before the length.
         e.regions = {{ExportRegionKind::Blur, 1, -INFINITY, {0, 0, 0.5, 0.5}, {}, {}}};
       },
       "A mark on the video has an invalid position."},
      {"cursor", [&](VideoEdits& e) { e.cursor = CursorStyle{true, 0, 1, nan, false, {}}; },
       "The cursor can hide after 0.5 to 10 seconds of stillness."},
      {"camera",
       [&](VideoEdits& e) {
         // The size is NaN while the place is fine; the sentence about the place still comes
         // first, ahead of the size limits.
         e.camera = CameraEdits{{0.5, 0.5, nan}};
       },
       "The camera must stay inside the video."},
      {"camera blur",
       [&](VideoEdits& e) {
         // The camera needs a valid place and size here, or its own rules would fail before the
         // blur is looked at.
         e.camera = CameraEdits{{0.5, 0.5, 0.2}};
         e.camera->background_blur = BackgroundBlur{nan};
       },
       "The background blur must be between 5% and 100%."},
      {"fade",
       [&](VideoEdits& e) {
         e.fades = AudioFades{0, nan, 0};
       },
       "A fade in or out of the sound can last up to 10 seconds."},
      {"caption",
       [&](VideoEdits& e) {
         // The difference between the end and the start is infinite and would pass a plain minimum
         // length, so the end has to be tested for being finite.
         e.captions = CaptionTrack{{{1, INFINITY, "a"}}};
       },
       "Each caption must be on screen for at least 0.05 seconds."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from empty edits each time, so the changed member is the only possible cause of a
    // refusal.
    VideoEdits edits;
    c.change(edits);
    auto checked = validate_edits(edits, 0, 10);
    // Stops the test if a value slips through, because there would be no error to read below.
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message, c.message);
  }
}

// Chosen image and music files must be there and be regular files, or a decoder would fail or
// wait on them; a link to one is followed.
TEST_F(EditChecks, ChosenFilesMustBeRegularFilesThatExist) {
  // Opening a pipe for reading waits until something opens it for writing, so the check has to ask
  // for the file's type without opening it.
  const auto fifo = (tree_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto folder = tree_.mkdir("folder").string();
  const auto link = (tree_ / "link.png").string();
  std::filesystem::create_symlink(image_, link);
  const auto dangling = (tree_ / "dangling.png").string();
  // The target is never created. The link itself exists, so a check that looked only at the link
  // would wrongly accept it.
  std::filesystem::create_symlink(tree_ / "gone.png", dangling);
  struct Case {
    std::string path;
    bool accepted;
  };
  // Being there isn't enough: the pipe, the folder and /dev/null all exist but aren't regular
  // files. The link to the image passes because its target is one.
  const Case cases[] = {{image_, true},      {link, true},      {fifo, false},
                        {folder, false},     {dangling, false}, {(tree_ / "missing.png").string(), false},
                        {"/dev/null", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Held as a JSON value so that dump() adds the quotes and any escapes the path needs.
    const json path = c.path;
    // The same path is tried as image and as music, so the two checks can't drift apart. Only the
    // kind of file matters here: a .png is accepted as music.
    EXPECT_EQ(message(frame_with(R"({"kind":"image","path":)" + path.dump() + "}")),
              c.accepted ? "" : "Choose the background image again.");
    EXPECT_EQ(message(R"({"music":{"volume":1,"path":)" + path.dump() + "}}"),
              c.accepted ? "" : "Choose the background music again.");
  }
}

// Accepted documents come back in a standard form: members without effect are removed, ranges are
// clipped to the window and sorted where order doesn't matter. Marks keep their given order,
// unlike zooms and speed regions.
TEST_F(EditChecks, NormalisesTheDocument) {
  struct Case {
    const char* name;
    std::string document;
    double start;
    // The window's end decides what is clipped. With 9.9, the zoom from 9.8 to 12 keeps only 0.1
    // seconds, less than the required 0.4, and is dropped instead of refused.
    double end;
    // Parsed like the input before comparing, so number spelling, member order and omitted
    // defaults make no difference.
    std::string expected;
  };
  // Cuts at [1, 2] and [2.0000005, 3] count as touching and become [1, 3]. A cut from 9.995 to 12
  // would keep only 0.005 seconds and is dropped. Captions overlapping by 0.0005 seconds are
  // repaired by ending the earlier one at 2.9995, whereas the half-second overlap in the refusal
  // table is an error. A caption crossing the window's start keeps its start of -1: captions
  // outside the window are dropped, but the others aren't clipped. The cut fade of 0.3 goes when
  // there are no cuts and stays when there are.
  const Case cases[] = {
      {"whole-picture crop removed", R"({"crop":[0,0,1,1]})", 0, 10, "{}"},
      {"almost whole crop removed", R"({"crop":[0.0000005,0,0.9999995,1.0000005]})", 0, 10, "{}"},
      {"cuts that touch merge", R"({"cuts":[[2.0000005,3],[1,2]]})", 0, 10, R"({"cuts":[[1,3]]})"},
      {"cuts clipped, outside dropped", R"({"cuts":[[20,30],[-1,1],[9.995,12]]})", 0, 10, R"({"cuts":[[0,1]]})"},
      {"cuts overlapping merge", R"({"cuts":[[3,5],[2,4]]})", 0, 10, R"({"cuts":[[2,5]]})"},
      {"cut leaving 5.1 s passes", R"({"cuts":[[5,9.9]]})", 0, 10, R"({"cuts":[[5,9.9]]})"},
      {"title text trimmed, outside dropped",
       R"({"titles":[[" Hi\n",1,2,"top","small"],["Late",20,21,"top","small"]]})", 0, 10,
       R"({"titles":[["Hi",1,2,"top","small"]]})"},
      {"frame changing nothing removed, whatever its background",
       frame_with(R"({"kind":"gradient","from":"#000000","to":"#FFFFFF","angle":90})",
                  R"("padding":0,"radius":0,"shadow":0)"),
       0, 10, "{}"},
      {"frame with a device kept",
       frame_with(R"({"kind":"transparent"})", R"("padding":0,"radius":0,"shadow":0,"device":"phone")"), 0, 10,
       frame_with(R"({"kind":"transparent"})", R"("padding":0,"radius":0,"shadow":0,"device":"phone")")},
      {"zooms sorted and clipped; one left too short dropped",
       R"({"zooms":[[9.8,12,[0,0,0.5,0.5],"smooth"],[8,9.7,[0,0,0.5,0.5000005],"linear"],[1,2,[0,0,0.5,0.5],"smooth"]]})",
       0, 9.9, R"({"zooms":[[1,2,[0,0,0.5,0.5],"smooth"],[8,9.7,[0,0,0.5,0.5000005],"linear"]]})"},
      {"zooms that touch within the tolerance",
       R"({"zooms":[[1,2,[0,0,0.5,0.5],"smooth"],[1.9999995,3,[0,0,0.5,0.5],"smooth"]]})", 0, 10,
       R"({"zooms":[[1,2,[0,0,0.5,0.5],"smooth"],[1.9999995,3,[0,0,0.5,0.5],"smooth"]]})"},
      {"speed regions at speed 1 and outside dropped, the rest clipped",
       R"({"speed_regions":[[4,6,1],[8,12,2],[12,13,2],[1,1.1999999995,3]]})", 0, 10,
       R"({"speed_regions":[[1,1.1999999995,3],[8,10,2]]})"},
      {"marks clipped, not sorted; texts trimmed or removed",
       R"({"regions":[["text",8,12,[0,0,0.5,0.5],"#ffffff","  Label  "],["rect",1,2,[0,0,0.5,0.5],"#FFFFFF","x"],
                      ["blur",20,21,[0,0,0.5,0.5]],["arrow",1,2,[0.9,0.5,-0.5,0],"#000000"]]})",
       0, 10,
       R"({"regions":[["text",8,10,[0,0,0.5,0.5],"#ffffff","Label"],["rect",1,2,[0,0,0.5,0.5],"#FFFFFF"],
                      ["arrow",1,2,[0.9,0.5,-0.5,0],"#000000"]]})"},
      {"cursor not drawn removed", R"({"cursor":{"draw":false,"smoothing":0.5}})", 0, 10, "{}"},
      {"camera layouts: overlay removed, sorted, clipped; blur of 0 removed",
       R"({"camera":[[0.5,0.5,0.6],"circle",true,0,false,[[8,12,"side_by_side","left",true],[1,2,"overlay"],
                    [12,13,"camera_full"],[3,4,"screen_only"]],0.3,[0]]})",
       0, 10,
       R"({"camera":[[0.5,0.5,0.6],"circle",true,0,false,[[3,4,"screen_only"],[8,10,"side_by_side","left",true]]]})"},
      {"fades that change nothing removed", R"({"fades":[0,0,0.3]})", 0, 10, "{}"},
      {"a cut fade kept where cuts remain", R"({"fades":[0,0,0.3],"cuts":[[1,2]]})", 0, 10,
       R"({"fades":[0,0,0.3],"cuts":[[1,2]]})"},
      {"a fade in of 10 s kept", R"({"fades":[10,0,0]})", 0, 10, R"({"fades":[10,0,0]})"},
      {"silent music removed", R"({"music":["@MUSIC",0]})", 0, 10, "{}"},
      {"captions: words joined, blank and outside dropped, sorted, ends pulled back",
       R"({"captions":{"segments":[[2.9995,4,"b"],[1,3,"  one \n\t two  "],[0.2,0.8,"   "],[20,21,"late"],
                                   [-1,0.5,"straddles"]],"burn_in":true}})",
       0, 10, R"({"captions":{"segments":[[-1,0.5,"straddles"],[1,2.9995,"one two"],[2.9995,4,"b"]],"burn_in":true}})"},
      {"captions left empty removed", R"({"captions":{"segments":[[20,21,"late"]]}})", 0, 10, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = validate_edits(read(c.document), c.start, c.end);
    // Ends the test on a refusal, since the comparison below needs the normalised edits.
    ASSERT_TRUE(checked) << checked.error().message;
    EXPECT_EQ(*checked, read(c.expected));
  }
}

// A side that cuts nothing resolves to empty, so callers can tell a real trim from a request for
// the whole recording. Small overshoots are forgiven: with a length of 10, an end of 10.04 means
// no trim at the end, while 10.06 is refused.
TEST(ResolveTrim, KeepsOnlyTrimsThatCutSomething) {
  struct Case {
    const char* name;
    // In seconds. At 0 there is no length to compare with, so an end of 4 is kept as it is, but
    // without any end the clip can't reach half a second.
    double duration;
    std::optional<double> start;
    std::optional<double> end;
    // An empty side means that this side isn't trimmed.
    ResolvedTrim resolved;
    const char* message;  // empty: resolved
  };
  const double nan = std::nan("");
  // An end of 9.995 is within 0.01 of the length 10 and is dropped, while the start of 2 beside it
  // stays. A start equal to the length is refused, and so is an end of 0. Negative zero isn't
  // below zero and counts as the beginning. With a start of -1 and an end of 0 both are wrong, and
  // the start is reported.
  const Case cases[] = {
      {"nothing asked", 10, {}, {}, {}, ""},
      {"both kept", 10, 1, 9, {1, 9}, ""},
      {"end past the length within 0.05", 10, {}, 10.04, {}, ""},
      {"end too far past", 10, {}, 10.06, {}, "The trim end is outside the recording."},
      {"start at the very beginning dropped", 10, 0.0005, {}, {}, ""},
      {"negative zero start", 10, -0.0, {}, {}, ""},
      {"end within 0.01 of the end dropped", 10, 2, 9.995, {2, {}}, ""},
      {"no length and no end", 0, {}, {}, {}, "The trimmed clip must be at least half a second long."},
      {"no length keeps the end", 0, {}, 4, {{}, 4}, ""},
      {"end before start", 10, 5, 3, {}, "The trimmed clip must be at least half a second long."},
      {"start past the length", 10, 10, {}, {}, "The trim start is outside the recording."},
      {"negative start", 10, -1, {}, {}, "The trim start is outside the recording."},
      {"start not a number", 10, nan, {}, {}, "The trim start is outside the recording."},
      {"end zero", 10, {}, 0, {}, "The trim end is outside the recording."},
      {"end infinite", 0, {}, INFINITY, {}, "The trim end is outside the recording."},
      {"start error before end error", 10, -1, 0, {}, "The trim start is outside the recording."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto trim = resolve_trim(c.duration, c.start, c.end);
    // Looks at the first character, which is the terminator when the message is empty.
    if (*c.message) {
      ASSERT_FALSE(trim);
      EXPECT_EQ(trim.error().code, AppErrorCode::InvalidRequest);
      EXPECT_EQ(trim.error().message, c.message);
    } else {
      ASSERT_TRUE(trim) << trim.error().message;
      // Compares both sides, so a trim that should have been dropped but was kept fails too.
      EXPECT_EQ(*trim, c.resolved);
    }
  }
}

// The three calls share one title, from 0.6 to 0.9, and vary the recording and the trim around it,
// so what happens to the title shows which window was used.
TEST(CheckExportEdits, ChecksOverTheWindowAnExportUses) {
  // A 0.3 s recording: the window of an export runs to start + 0.5, that of a frame to 0.5.
  VideoEdits edits;
  edits.titles = {{"Late", 0.6, 0.9, ExportTitlePosition::Top, ExportTitleSize::Small}};
  // From 0.2 to the end at 0.3 only 0.1 seconds remain, so the trim is refused even though the
  // window for checking edits would be longer.
  auto exported = check_export_edits(edits, 0.3, 0.2, std::nullopt, OpenEnd::AtLeastHalfSecondAfterStart);
  EXPECT_EQ(exported.error().message, "The trimmed clip must be at least half a second long.");
  auto whole = check_export_edits(edits, 2, 0.5, std::nullopt, OpenEnd::AtLeastHalfSecondAfterStart);
  ASSERT_TRUE(whole);
  // The window opens at the trim start. Its end stays at the full length of 2, because that is
  // already later than 0.5 + 0.5 = 1, and the title lies inside.
  EXPECT_EQ(whole->window_start, 0.5);
  EXPECT_EQ(whole->window_end, 2);
  EXPECT_EQ(whole->edits.titles.size(), 1u);
  // Here the trim end sets the window, 0 to 0.55. The title starts at 0.6, so it is dropped
  // without an error.
  auto trimmed = check_export_edits(edits, 2, std::nullopt, 0.55, OpenEnd::AtLeastHalfSecond);
  ASSERT_TRUE(trimmed);
  // The extra parentheses keep the macro from reading the comma inside the braces as a separator
  // between arguments.
  EXPECT_EQ(trimmed->trim, (ResolvedTrim{{}, 0.55}));
  EXPECT_TRUE(trimmed->edits.titles.empty());
}

}  // namespace
}  // namespace kovane::video
