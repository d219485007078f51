/*
 * Checks the readers and writers of the JSON texts that a recording row stores: camera track,
 * keystroke track and zoom segments. No database or file is involved, and the paths in the texts
 * are only strings here. Each table hands texts to one parser, which gives either a whole value or
 * nothing, and so shows what is tolerated and what refuses the text. The last test goes the other
 * way: it writes values, pins the exact text and reads it back.
 */
#include "database/recording_tracks.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kovane::database {
namespace {

// A complete camera track text with some members replaced (a value) or left out (nullopt).
std::string camera_text(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes = {}) {
  // The values are raw JSON, so strings bring their own quotes and a case can put in something of
  // the wrong type. A vector keeps the members in this order.
  std::vector<std::pair<std::string, std::optional<std::string>>> members{
      {"screen_path", R"("/s.mov")"},
      {"camera_path", R"("/c.mov")"},
      {"width", "640"},
      {"height", "480"},
      {"mirror", "true"},
      {"position", R"("top_right")"},
      {"shape", R"("square")"},
      {"size", R"("medium")"},
  };
  // A key already in the list is changed in place and a new one, such as hidden, goes to the end.
  // A key set to nullopt stays in the list and is skipped when the text is joined.
  for (const auto& [key, value] : changes) {
    auto found = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == key; });
    if (found == members.end()) {
      members.emplace_back(key, value);
    } else {
      found->second = value;
    }
  }
  std::string text;
  for (const auto& [key, value] : members) {
    // The comma depends on whether anything has been written yet, so leaving out the first member
    // does not leave a stray one. The brackets around the key make that side a std::string;
    // without them two C strings would be added, which does not compile.
    if (value) text += (text.empty() ? "" : ",") + ("\"" + key + "\":") + *value;
  }
  return "{" + text + "}";
}

// The base text has no hidden list and is still valid, while leaving out mirror refuses it.
TEST(RecordingTracks, CameraTrackTexts) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  // The repeated key is put in right after the opening brace, so the text is complete apart from
  // its second width. An enum may be a plain word or an object with that word as its only key and
  // null as its value. The width of 4294967296 is one past the largest 32-bit number.
  const Case cases[] = {
      {"all keys", camera_text(), true},
      {"keys in another order and unknown keys",
       R"({"size":"medium","extra":[1,{"x":null}],"shape":"square","position":"top_right","mirror":true,)"
       R"("height":480,"width":640,"camera_path":"/c.mov","screen_path":"/s.mov"})",
       true},
      {"white space around", " \n" + camera_text() + "\t ", true},
      {"enum as a single key with null", camera_text({{"position", R"({"top_right":null})"}}), true},
      {"empty hidden list", camera_text({{"hidden", "[]"}}), true},
      {"empty object", "{}", false},
      {"missing mirror", camera_text({{"mirror", std::nullopt}}), false},
      {"repeated key", camera_text().insert(1, R"("width":10,)"), false},
      {"negative width", camera_text({{"width", "-1"}}), false},
      {"width beyond 32 bits", camera_text({{"width", "4294967296"}}), false},
      {"fractional height", camera_text({{"height", "480.5"}}), false},
      {"unknown shape word", camera_text({{"shape", R"("hexagon")"}}), false},
      {"word with a capital letter", camera_text({{"position", R"("Top_right")"}}), false},
      {"mirror as a number", camera_text({{"mirror", "1"}}), false},
      {"hidden range missing its end", camera_text({{"hidden", R"([{"start":1}])"}}), false},
      {"second value after the object", camera_text() + " {}", false},
      {"trailing character", camera_text() + "x", false},
      {"not JSON", "camera", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only acceptance is checked here; the values that come out are compared in the read-back test
    // below.
    EXPECT_EQ(parse_camera_track(c.text).has_value(), c.valid);
  }
}

// This parser asks for less than the camera one: a path is enough. The rest defaults to shown,
// nothing hidden and no baked list.
TEST(RecordingTracks, KeystrokeTrackTexts) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<KeystrokeTrack> expected;
  };
  // A baked list that is empty and one that is null or left out must stay apart: the first says
  // that labels were drawn in, though none of them, and the second says that they were not.
  const Case cases[] = {
      {"only the path", R"({"path":"/k.jsonl"})", KeystrokeTrack{"/k.jsonl", true, {}, std::nullopt}},
      {"every key", R"({"path":"/k.jsonl","shown":false,"hidden":[1,2],"baked":[]})",
       KeystrokeTrack{"/k.jsonl", false, {1, 2}, std::vector<std::uint32_t>{}}},
      {"baked null", R"({"path":"/k.jsonl","baked":null})", KeystrokeTrack{"/k.jsonl", true, {}, std::nullopt}},
      {"no path", R"({"shown":true})", std::nullopt},
      {"negative label id", R"({"path":"/k.jsonl","hidden":[-1]})", std::nullopt},
      {"shown as text", R"({"path":"/k.jsonl","shown":"yes"})", std::nullopt},
      {"array instead of object", R"(["/k.jsonl"])", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_keystroke_track(c.text);
    // This has to stop the test on a mismatch, because the comparison below dereferences expected
    // whenever parsed has a value.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (parsed) {
      EXPECT_EQ(*parsed, *c.expected);
    }
  }
}

// A segment has no defaults to fall back on: a missing easing or a rectangle without its height
// refuses the whole list.
TEST(RecordingTracks, ZoomSegmentTexts) {
  struct Case {
    const char* name;
    const char* text;
    bool valid;
  };
  // The largest double is about 1.8e308, so 1e400 has no finite value. It must be refused and not
  // read as infinity.
  const Case cases[] = {
      {"empty list", "[]", true},
      {"one segment", R"([{"start":0,"end":1,"rect":{"x":0,"y":0,"width":1,"height":1},"easing":"smooth"}])", true},
      {"rect missing its height", R"([{"start":0,"end":1,"rect":{"x":0,"y":0,"width":1},"easing":"smooth"}])", false},
      {"easing missing", R"([{"start":0,"end":1,"rect":{"x":0,"y":0,"width":1,"height":1}}])", false},
      {"unknown easing", R"([{"start":0,"end":1,"rect":{"x":0,"y":0,"width":1,"height":1},"easing":"ease"}])", false},
      {"object instead of a list", R"({"start":0})", false},
      {"number beyond the range of a double",
       R"([{"start":1e400,"end":1e401,"rect":{"x":0,"y":0,"width":1,)"
       R"("height":1},"easing":"smooth"}])",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_zoom_segments(c.text).has_value(), c.valid);
  }
}

// What the writers store, the readers give back unchanged.
TEST(RecordingTracks, WrittenTextsReadBack) {
  const CameraTrack camera{"/s.mov",
                           "/c.mov",
                           3840,
                           2160,
                           true,
                           settings::CameraOverlayPosition::BottomLeft,
                           settings::CameraOverlayShape::RoundedRectangle,
                           settings::CameraOverlaySize::Large,
                           {{0, 1.25}, {3, 4}}};
  // The text is pinned as well as the round trip. A key renamed in both writer and parser would
  // still read back here, but texts already stored would no longer be understood. Whole numbers
  // such as 3 are written as 3.0.
  EXPECT_EQ(serialize_camera_track(camera),
            R"({"screen_path":"/s.mov","camera_path":"/c.mov","width":3840,"height":2160,"mirror":true,)"
            R"("position":"bottom_left","shape":"rounded_rectangle","size":"large",)"
            R"("hidden":[{"start":0.0,"end":1.25},{"start":3.0,"end":4.0}]})");
  EXPECT_EQ(parse_camera_track(serialize_camera_track(camera)), camera);

  // Shown, hidden and baked all differ from the parser's defaults, so a key lost on the way would
  // show up in the comparison.
  const KeystrokeTrack keys{"/k.jsonl", false, {7}, std::vector<std::uint32_t>{1, 2}};
  EXPECT_EQ(serialize_keystroke_track(keys), R"({"path":"/k.jsonl","shown":false,"hidden":[7],"baked":[1,2]})");
  EXPECT_EQ(parse_keystroke_track(serialize_keystroke_track(keys)), keys);

  // Quarters and halves are exact in binary, so the values can be compared without a tolerance.
  const std::vector<ZoomSegment> zooms{{1, 2, {0.25, 0.5, 0.5, 0.5}, ExportEasing::Linear}};
  EXPECT_EQ(serialize_zoom_segments(zooms),
            R"([{"start":1.0,"end":2.0,"rect":{"x":0.25,"y":0.5,"width":0.5,"height":0.5},"easing":"linear"}])");
  EXPECT_EQ(parse_zoom_segments(serialize_zoom_segments(zooms)), zooms);
}

}  // namespace
}  // namespace kovane::database
