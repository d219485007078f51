/*
 * Tests the readers that turn JSON into video edits, project clips, subtitle choices and export
 * requests, down to the wording of their refusals. Refusals go through one table: a text is parsed
 * to JSON, handed to a reader that returns only its message, and compared. The other tests call
 * the parsers directly and compare the values read, which also pins the defaults. The same edits
 * can be read by parse_video_edits_value or parse_video_edits_buffered; the two word some errors
 * differently, and the buffered one takes forms the other refuses. Reading checks form, not sense:
 * a cut that ends before it starts is read as it stands.
 */
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "export/export_request.h"
#include "video/edits_json.h"

namespace kovane::video {
namespace {

using nlohmann::json;

// Reads `text` with one reader and gives the message, or "" when it read.
using Reader = std::function<std::string(const json&)>;

// Fits a result that converts to bool and whose error() is the message itself, so parsers with
// different value types can share the one Reader signature. The value read is dropped here, which
// is why tests that need it call the parser directly.
template <class R>
std::string message_of(const R& result) {
  return result ? std::string() : result.error();
}

// Refuses an array that is too long without giving the right count: a cut of [1,2,3] is "expected
// fewer elements in array". An enumeration in object form must hold null, so {"smooth":{}} is
// refused as a map.
const Reader kValue = [](const json& v) { return message_of(parse_video_edits_value(v)); };
// Reads the same edits, but names the count when an array is too long: the cut [1,2,3] is
// "expected 2 elements in sequence". It also takes a background's kind as an index, so 4 is
// refused for being outside 0 to 3, where kValue refuses even 0 for being a number.
const Reader kBuffered = [](const json& v) { return message_of(parse_video_edits_buffered(v)); };
// A clip's `kind` decides which members it has. Its edits follow the buffered rules, so an
// overlong cut inside a clip gets the same wording as with kBuffered. In array form the kind comes
// first and isn't counted: ["recording","a",null] is refused with length 2, not 3.
const Reader kClips = [](const json& v) { return message_of(parse_export_clips_value(v)); };
// `mute` has no default in a request, although a recording clip may leave it out. `edits` may be
// absent but not null.
const Reader kRequest = [](const json& v) { return message_of(exports::parse_export_request_value(v)); };
const Reader kProjectRequest = [](const json& v) { return message_of(exports::parse_project_export_request_value(v)); };
// Refuses null for the whole value, while a request accepts null for its `subtitles` member and
// falls back to the defaults.
const Reader kSubtitles = [](const json& v) { return message_of(parse_subtitle_files_value(v)); };
// Names match byte for byte, so "1080P" isn't "1080p". A number is refused with "expected string
// or map" because an enumeration may also be an object whose single key is the name.
const Reader kPreset = [](const json& v) { return message_of(parse_export_preset_value(v)); };
// The object form carries no data: {"mov":null} reads as mov, and {"mov":true} is refused with
// "expected unit".
const Reader kContainer = [](const json& v) { return message_of(parse_container_value(v)); };
// An object that lacks a required member is told its name, here `container`. An array that is too
// short is told only its length and the struct's full count, so ["gif"] gives length 1 of 3.
const Reader kExportChoice = [](const json& v) { return message_of(parse_export_choice_value(v)); };

// A title, a zoom and a mark that read, to place malformed members beside.
const std::string kRect = R"({"x":0.1,"y":0.1,"width":0.5,"height":0.5})";
const std::string kTitle = R"({"text":"Hi","start":1,"end":2,"position":"top","size":"small"})";

// Where a text has several faults, the table also fixes which one is reported. nlohmann::json
// keeps object keys sorted by their bytes, so members are met in that order and not as written:
// `cuts` before `volume`, a mark's `color` before its `kind`. Absent members are looked for only
// after the present ones have been read, so a title with the start "3" and no text reports the
// string. Of several absent members the struct's order decides: `start` is named before `size`,
// although `size` sorts first.
TEST(EditsReading, RefusesWithTheReadersMessage) {
  struct Case {
    const char* name;
    // Refers to one of the readers above, which outlive the table, so no std::function is copied
    // for each case.
    const Reader& reader;
    std::string text;
    std::string message;
  };
  // Null is refused for members that merely have a default, such as `speed` or `cuts`, and
  // accepted for optional ones, such as `crop`. A background's array form follows the buffered
  // wording even through kValue: once the kind is taken off ["solid","#000000","x"], two values
  // remain where one is expected.
  const Case cases[] = {
      // The document itself.
      {"null document", kValue, "null", "invalid type: null, expected struct VideoEdits"},
      {"string document", kBuffered, R"("x")", "invalid type: string \"x\", expected struct VideoEdits"},
      {"speed as text", kValue, R"({"speed":"2"})", "invalid type: string \"2\", expected f64"},
      {"speed null", kValue, R"({"speed":null})", "invalid type: null, expected f64"},
      {"cuts null", kValue, R"({"cuts":null})", "invalid type: null, expected a sequence"},
      {"cut without end", kValue, R"({"cuts":[{"start":1}]})", "missing field `end`"},
      {"cut of one value", kValue, R"({"cuts":[[1]]})", "invalid length 1, expected struct TimeRange with 2 elements"},
      {"cut of three values", kValue, R"({"cuts":[[1,2,3]]})", "invalid length 3, expected fewer elements in array"},
      {"cut of three values, clip", kBuffered, R"({"cuts":[[1,2,3]]})",
       "invalid length 3, expected 2 elements in sequence"},
      {"fifteen members", kValue, "[[],1,1,null,[],null,[],null,[],[],null,null,null,null,0]",
       "invalid length 15, expected fewer elements in array"},
      {"fifteen members, clip", kBuffered, "[[],1,1,null,[],null,[],null,[],[],null,null,null,null,0]",
       "invalid length 15, expected 14 elements in sequence"},
      {"first key in byte order wins", kValue, R"({"volume":"loud","cuts":7})",
       "invalid type: integer `7`, expected a sequence"},
      {"crop of three values", kValue, R"({"crop":[0,0,1]})",
       "invalid length 3, expected struct CropRect with 4 elements"},
      {"speed region as number", kValue, R"({"speed_regions":[3]})",
       "invalid type: integer `3`, expected struct SpeedRegion"},
      {"floating point named", kValue, R"({"cursor":{"draw":1.5,"smoothing":0}})",
       "invalid type: floating point `1.5`, expected a boolean"},
      {"whole floating point named", kValue, R"({"cursor":{"draw":2.0,"smoothing":0}})",
       "invalid type: floating point `2.0`, expected a boolean"},
      {"string escaped", kValue, R"({"speed":"a\"b\n\u001b"})",
       "invalid type: string \"a\\\"b\\n\\u{1b}\", expected f64"},
      // Titles, zooms and marks.
      {"title position unknown", kValue,
       R"({"titles":[{"text":"a","start":1,"end":2,"position":"middle","size":"small"}]})",
       "unknown variant `middle`, expected one of `top`, `center`, `bottom`"},
      {"title position capitalised", kValue,
       R"({"titles":[{"text":"a","start":1,"end":2,"position":"Center","size":"small"}]})",
       "unknown variant `Center`, expected one of `top`, `center`, `bottom`"},
      {"title without start and size", kValue, R"({"titles":[{"text":"a","end":2,"position":"top"}]})",
       "missing field `start`"},
      {"malformed start before missing text", kValue,
       R"({"titles":[{"start":"3","end":2,"position":"top","size":"small"}]})",
       "invalid type: string \"3\", expected f64"},
      {"title as text", kValue, R"({"titles":["a"]})", "invalid type: string \"a\", expected struct TitleOverlay"},
      {"titles null", kValue, R"({"titles":null})", "invalid type: null, expected a sequence"},
      {"zoom easing unknown", kValue, R"({"zooms":[{"start":1,"end":2,"rect":)" + kRect + R"(,"easing":"ease"}]})",
       "unknown variant `ease`, expected `smooth` or `linear`"},
      {"zoom of three values", kValue, R"({"zooms":[[1,2,)" + kRect + "]]}",
       "invalid length 3, expected struct ZoomSegment with 4 elements"},
      {"enumeration as number", kValue, R"({"zooms":[[1,2,)" + kRect + ",4]]}",
       "invalid type: integer `4`, expected string or map"},
      {"enumeration object of two keys", kValue, R"({"zooms":[[1,2,)" + kRect + R"(,{"smooth":null,"linear":null}]]})",
       "invalid value: map, expected map with a single key"},
      {"enumeration object with a value", kValue, R"({"zooms":[[1,2,)" + kRect + R"(,{"smooth":true}]]})",
       "invalid type: boolean `true`, expected unit"},
      {"enumeration object holding an object", kValue, R"({"zooms":[[1,2,)" + kRect + R"(,{"smooth":{}}]]})",
       "invalid type: map, expected unit"},
      {"mark colour before kind", kValue,
       R"({"regions":[{"kind":"glow","start":1,"end":2,"rect":)" + kRect + R"(,"color":5}]})",
       "invalid type: integer `5`, expected a string"},
      {"mark of seven values", kValue, R"({"regions":[["blur",1,2,)" + kRect + R"(,null,null,7]]})",
       "invalid length 7, expected fewer elements in array"},
      {"mark of seven values, clip", kBuffered, R"({"regions":[["blur",1,2,)" + kRect + R"(,null,null,7]]})",
       "invalid length 7, expected 6 elements in sequence"},
      {"mark of three values", kValue, R"({"regions":[["blur",1,2]]})",
       "invalid length 3, expected struct VideoRegion with 6 elements"},
      // Frame and cursor.
      {"background without kind", kValue,
       R"({"frame":{"background":{"color":"#000000"},"padding":0,"radius":0,"shadow":0}})", "missing field `kind`"},
      {"background kind capitalised", kValue,
       R"({"frame":{"background":{"kind":"Solid","color":"#000000"},"padding":0,"radius":0,"shadow":0}})",
       "unknown variant `Solid`, expected one of `solid`, `gradient`, `image`, `transparent`"},
      {"background kind by index", kValue,
       R"({"frame":{"background":{"kind":0,"color":"#000000"},"padding":0,"radius":0,"shadow":0}})",
       "invalid type: integer `0`, expected variant identifier"},
      {"background kind index too large, clip", kBuffered,
       R"({"frame":{"background":{"kind":4},"padding":0,"radius":0,"shadow":0}})",
       "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"background as number", kValue, R"({"frame":{"background":1,"padding":0,"radius":0,"shadow":0}})",
       "invalid type: integer `1`, expected internally tagged enum FrameBackground"},
      {"empty background array", kValue, R"({"frame":{"background":[],"padding":0,"radius":0,"shadow":0}})",
       "missing field `kind`"},
      {"gradient without angle", kValue,
       R"({"frame":{"background":{"kind":"gradient","from":"#000000","to":"#ffffff"},"padding":0,"radius":0,"shadow":0}})",
       "missing field `angle`"},
      {"gradient without anything", kValue,
       R"({"frame":{"background":{"kind":"gradient"},"padding":0,"radius":0,"shadow":0}})", "missing field `from`"},
      {"image without path", kValue, R"({"frame":{"background":{"kind":"image"},"padding":0,"radius":0,"shadow":0}})",
       "missing field `path`"},
      {"solid of two values reads as a buffered copy", kValue,
       R"({"frame":{"background":["solid","#000000","x"],"padding":0,"radius":0,"shadow":0}})",
       "invalid length 2, expected 1 element in sequence"},
      {"image fit named in an object holding an object", kValue,
       R"({"frame":{"background":{"kind":"image","path":"/a.png","fit":{"fit":[]}},"padding":0,"radius":0,"shadow":0}})",
       "invalid type: sequence, expected unit"},
      {"frame without radius and shadow", kValue, R"({"frame":{"background":{"kind":"transparent"},"padding":0}})",
       "missing field `radius`"},
      {"frame of four values", kValue, R"({"frame":[{"kind":"transparent"},0.1,0.05,0.3]})",
       "invalid length 4, expected struct FrameStyle with 6 elements"},
      {"device unknown", kValue,
       R"({"frame":{"background":{"kind":"transparent"},"padding":0,"radius":0,"shadow":0,"device":"watch"}})",
       "unknown variant `watch`, expected `phone` or `tablet`"},
      {"cursor without smoothing", kValue, R"({"cursor":{"draw":true}})", "missing field `smoothing`"},
      {"cursor without draw", kValue, R"({"cursor":{"smoothing":0.5}})", "missing field `draw`"},
      {"cursor draw as number", kValue, R"({"cursor":{"draw":1,"smoothing":0.5}})",
       "invalid type: integer `1`, expected a boolean"},
      {"cursor size as text", kValue, R"({"cursor":{"draw":true,"smoothing":0.5,"size":"2"}})",
       "invalid type: string \"2\", expected f64"},
      // Camera.
      {"camera without shape and mirror", kValue, R"({"camera":{"placement":[0.5,0.5,0.2],"border":true,"shadow":0}})",
       "missing field `shape`"},
      {"camera shape null", kValue,
       R"({"camera":{"placement":[0.5,0.5,0.2],"shape":null,"border":true,"shadow":0,"mirror":false}})",
       "invalid type: null, expected string or map"},
      {"camera transition null", kValue,
       R"({"camera":{"placement":[0.5,0.5,0.2],"shape":"circle","border":true,"shadow":0,"mirror":false,"transition":null}})",
       "invalid type: null, expected f64"},
      {"camera border as number", kValue,
       R"({"camera":{"placement":[0.5,0.5,0.2],"shape":"circle","border":1,"shadow":0,"mirror":false}})",
       "invalid type: integer `1`, expected a boolean"},
      {"placement of two values", kValue,
       R"({"camera":{"placement":[0.5,0.5],"shape":"circle","border":true,"shadow":0,"mirror":false}})",
       "invalid length 2, expected struct CameraPlacement with 3 elements"},
      {"camera of four values", kValue, R"({"camera":[[0.5,0.5,0.2],"circle",true,0]})",
       "invalid length 4, expected struct CameraEdits with 8 elements"},
      {"layout kind capitalised", kValue, R"({"camera":[[0.5,0.5,0.2],"circle",true,0,false,[[1,2,"Overlay"]]]})",
       "unknown variant `Overlay`, expected one of `overlay`, `camera_full`, `side_by_side`, `screen_only`"},
      {"blur without strength", kValue, R"({"camera":[[0.5,0.5,0.2],"circle",true,0,false,[],0.3,[]]})",
       "invalid length 0, expected struct BackgroundBlur with 2 elements"},
      // Sound and captions.
      {"music without volume", kValue, R"({"music":{"path":"/m.mp3"}})", "missing field `volume`"},
      {"music without anything", kValue, R"({"music":{}})", "missing field `path`"},
      {"music of one value", kValue, R"({"music":["/m.mp3"]})",
       "invalid length 1, expected struct MusicTrack with 7 elements"},
      {"music of eight values", kValue, R"({"music":["/m.mp3",1,0,0,false,0,null,1]})",
       "invalid length 8, expected fewer elements in array"},
      {"music of eight values, clip", kBuffered, R"({"music":["/m.mp3",1,0,0,false,0,null,1]})",
       "invalid length 8, expected 7 elements in sequence"},
      {"duck without amount", kValue, R"({"music":{"path":"/m.mp3","volume":1,"duck":{}}})", "missing field `amount`"},
      {"fade null", kValue, R"({"fades":{"fade_in":null}})", "invalid type: null, expected f64"},
      {"caption style null", kValue, R"({"captions":{"segments":[],"style":null}})",
       "invalid type: null, expected struct CaptionStyle"},
      {"caption size unknown", kValue, R"({"captions":{"segments":[],"style":{"size":"huge"}}})",
       "unknown variant `huge`, expected one of `small`, `medium`, `large`"},
      {"caption position capitalised", kValue, R"({"captions":{"segments":[],"style":{"position":"Top"}}})",
       "unknown variant `Top`, expected `bottom` or `top`"},
      {"segment without text", kValue, R"({"captions":{"segments":[{"start":1,"end":2}]}})", "missing field `text`"},
      {"captions without segments", kValue, R"({"captions":{}})", "missing field `segments`"},
      // Project clips.
      {"clip without kind", kClips, R"([{"recording_id":"a","mute":false}])", "missing field `kind`"},
      {"clip kind as number", kClips, R"([{"kind":0}])", "invalid type: integer `0`, expected variant identifier"},
      {"clip kind unknown", kClips, R"([{"kind":"video","recording_id":"a"}])",
       "unknown variant `video`, expected `recording` or `image`"},
      {"clip kind capitalised", kClips, R"([{"kind":"Recording"}])",
       "unknown variant `Recording`, expected `recording` or `image`"},
      {"clip as text", kClips, R"(["recording"])",
       "invalid type: string \"recording\", expected internally tagged enum ExportClip"},
      {"empty clip array", kClips, "[[]]", "missing field `kind`"},
      {"clips not a list", kClips, "{}", "invalid type: map, expected a sequence"},
      {"recording without id", kClips, R"([{"kind":"recording"}])", "missing field `recording_id`"},
      {"recording mute null", kClips, R"([{"kind":"recording","recording_id":"a","mute":null}])",
       "invalid type: null, expected a boolean"},
      {"recording edits null", kClips, R"([{"kind":"recording","recording_id":"a","edits":null}])",
       "invalid type: null, expected struct VideoEdits"},
      {"recording of two values", kClips, R"([["recording","a",null]])",
       "invalid length 2, expected struct variant ExportClip::Recording with 5 elements"},
      {"recording of six values", kClips, R"([["recording","a",null,null,false,{},1]])",
       "invalid length 6, expected 5 elements in sequence"},
      {"edits of a clip read as a buffered copy", kClips,
       R"([{"kind":"recording","recording_id":"a","edits":{"cuts":[[1,2,3]]}}])",
       "invalid length 3, expected 2 elements in sequence"},
      {"still without path and duration", kClips, R"([{"kind":"image"}])", "missing field `path`"},
      {"still without duration", kClips, R"([{"kind":"image","path":"/a.png"}])", "missing field `duration`"},
      {"still fit unknown", kClips, R"([{"kind":"image","path":"/a.png","duration":2,"fit":"stretch"}])",
       "unknown variant `stretch`, expected `fill` or `fit`"},
      // The small choices of the requests.
      {"subtitles null", kSubtitles, "null", "invalid type: null, expected struct SubtitleFiles"},
      {"subtitle flag null", kSubtitles, R"({"srt":null})", "invalid type: null, expected a boolean"},
      {"three subtitle flags", kSubtitles, "[true,true,true]", "invalid length 3, expected fewer elements in array"},
      {"preset capitalised", kPreset, R"("1080P")",
       "unknown variant `1080P`, expected one of `passthrough`, `small`, `1080p`, `high_quality`, `4k`, `audio_only`, "
       "`gif`, `prores4444`"},
      {"preset as number", kPreset, "3", "invalid type: integer `3`, expected string or map"},
      {"container object with a value", kContainer, R"({"mov":true})", "invalid type: boolean `true`, expected unit"},
      {"container unknown", kContainer, R"("mkv")", "unknown variant `mkv`, expected `mp4` or `mov`"},
      {"export choice without container", kExportChoice, R"({"preset":"high_quality"})", "missing field `container`"},
      {"export choice of one value", kExportChoice, R"(["gif"])",
       "invalid length 1, expected struct ExportChoice with 3 elements"},
      // The requests.
      {"request without recording", kRequest, R"({"preset":"gif","container":"mp4","mute":false})",
       "missing field `recording_id`"},
      {"request without mute", kRequest, R"({"recording_id":"a","preset":"gif","container":"mp4"})",
       "missing field `mute`"},
      {"request edits null", kRequest,
       R"({"recording_id":"a","preset":"gif","container":"mp4","mute":false,"edits":null})",
       "invalid type: null, expected struct VideoEdits"},
      {"request as text", kRequest, R"("a")", "invalid type: string \"a\", expected struct ExportRequest"},
      {"project request without clips", kProjectRequest, R"({"project_id":"p","container":"mp4","preset":"gif"})",
       "missing field `clips`"},
      {"project request without container", kProjectRequest, R"({"project_id":"p","preset":"gif","clips":[]})",
       "missing field `container`"},
      {"project request as number", kProjectRequest, "1",
       "invalid type: integer `1`, expected struct ProjectExportRequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // json::parse throws on malformed JSON, so a case's text must be valid JSON for its message to
    // come from the reader. A reader that wrongly accepts the text gives "", which matches no
    // message in the table.
    EXPECT_EQ(c.reader(json::parse(c.text)), c.message);
  }
}

// Covers the ways a member can count as absent: left out of an object, left off the end of an
// array, written under a key that isn't known, or null where the member is optional. Keys are
// matched by case, so "Speed" is unknown and its 3 never reaches `speed`.
TEST(EditsReading, LeavesAbsentMembersAtTheirDefaults) {
  const VideoEdits defaults;
  for (const char* text :
       {"{}", "[]", R"({"Speed":3,"keystrokes":{"track_path":"/k"},"unknown":[[[]]]})",
        R"({"crop":null,"frame":null,"cursor":null,"camera":null,"fades":null,"music":null,"captions":null})"}) {
    SCOPED_TRACE(text);
    auto value = parse_video_edits_value(json::parse(text));
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ(*value, defaults);
    // The buffered reader must agree here, since its differences lie in error wording and extra
    // forms, not in defaults.
    auto buffered = parse_video_edits_buffered(json::parse(text));
    ASSERT_TRUE(buffered) << buffered.error();
    EXPECT_EQ(*buffered, defaults);
  }
}

// Mixes the array and object forms of the same structs and leaves out what has a default, so the
// expected value shows both the order of array elements and each default that is filled in.
TEST(EditsReading, ReadsEveryMemberWithItsDefaults) {
  const json document = json::parse(R"({
    "cuts": [[1, 2], {"end": 4, "start": 3}, {"start": 9, "end": 5}],
    "speed": 2, "volume": 0.5,
    "crop": [0, 0, 0.5, 0.5],
    "titles": [{"text": " Hi ", "start": 1, "end": 2, "position": "bottom", "size": {"large": null}, "id": "t1"}],
    "frame": [{"kind": "image", "path": "/bg.png"}, 0.1, 0.05, 0.3, null],
    "zooms": [[1, 2, [0.1, 0.1, 0.5, 0.5], "linear"]],
    "cursor": {"draw": true, "smoothing": 1},
    "speed_regions": [[1, 3, 2]],
    "regions": [["arrow", 1, 2, {"x": 0.9, "y": 0.5, "width": -0.5, "height": 0}], ["blur", 1, 2, [0, 0, 1, 1], null]],
    "camera": {"placement": {"x": 0.5, "y": 0.5, "size": 0.2}, "shape": "square", "border": true, "shadow": 1,
               "mirror": false, "layouts": [{"start": 1, "end": 2, "kind": "side_by_side"}],
               "background_blur": {"strength": 0.5}},
    "fades": {},
    "music": {"path": "/m.mp3", "volume": 0.5, "duck": {"amount": 0.7}},
    "captions": {"segments": [{"start": 1, "end": 2, "text": ""}]}
  })");
  VideoEdits expected;
  // The object form doesn't depend on the order of its keys, and the reversed range {9, 5} is
  // kept, neither swapped nor refused.
  expected.cuts = {{1, 2}, {3, 4}, {9, 5}};
  expected.speed = 2;
  expected.volume = 0.5;
  expected.crop = CropRect{0, 0, 0.5, 0.5};
  // The text keeps its spaces, the unknown `id` is skipped, and {"large": null} reads the same as
  // "large".
  expected.titles = {{" Hi ", 1, 2, ExportTitlePosition::Bottom, ExportTitleSize::Large}};
  // The document's frame array stops after five of its six elements, and the fifth is null.
  // Whatever isn't set below must therefore equal the struct's own defaults.
  FrameStyle frame;
  // The document gives only the path; the fit, the 0 and the colour are defaults.
  frame.background = ImageBackground{"/bg.png", FrameImageFit::Fill, 0, "#000000"};
  frame.padding = 0.1;
  frame.radius = 0.05;
  frame.shadow = 0.3;
  expected.frame = frame;
  expected.zooms = {{1, 2, {0.1, 0.1, 0.5, 0.5}, ExportEasing::Linear}};
  // Only `draw` and `smoothing` come from the document. The other four values are defaults, which
  // would have to change here along with the struct.
  expected.cursor = CursorStyle{true, 1.0, 1.0, std::nullopt, false, ExportCursorLook::System};
  expected.speed_regions = {{1, 3, 2}};
  // Both marks come from arrays shorter than the six elements of a region: four values for the
  // arrow, five with a null for the blur. The two trailing members stay empty either way. The
  // arrow's negative width is kept as written.
  expected.regions = {{ExportRegionKind::Arrow, 1, 2, {0.9, 0.5, -0.5, 0}, std::nullopt, std::nullopt},
                      {ExportRegionKind::Blur, 1, 2, {0, 0, 1, 1}, std::nullopt, std::nullopt}};
  // `mirror` and the transition aren't set here: the document's false has to match the default of
  // `mirror`, and the absent transition has to keep its own.
  CameraEdits camera;
  camera.placement = {0.5, 0.5, 0.2};
  camera.shape = CameraOverlayShape::Square;
  camera.border = true;
  camera.shadow = 1;
  // The layout names only its times and kind, so the side on the right and the final false are
  // defaults.
  camera.layouts = {{1, 2, ExportCameraLayoutKind::SideBySide, ExportCameraSide::Right, false}};
  camera.background_blur = BackgroundBlur{0.5, ExportBlurQuality::Balanced};
  expected.camera = camera;
  // An empty object makes the fades present with default values, whereas null would leave the
  // optional empty.
  expected.fades = AudioFades{};
  // Everything between the volume and the duck is a default, and so is the duck's -35, as the
  // document gives only its amount.
  expected.music = MusicTrack{"/m.mp3", 0.5, 0, 0, false, 0, MusicDuck{0.7, -35}};
  // A segment with empty text is kept by the readers; dropping blank captions isn't their task.
  expected.captions = CaptionTrack{{{1, 2, ""}}, CaptionStyle{}, false};

  auto value = parse_video_edits_value(document);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, expected);
  // Every form used in this document is common to both readers, so the results must be equal.
  auto buffered = parse_video_edits_buffered(document);
  ASSERT_TRUE(buffered) << buffered.error();
  EXPECT_EQ(*buffered, expected);
}

// These two forms are accepted only by the buffered reader. Code that moves edits from one reader
// to the other changes which documents are accepted.
TEST(EditsReading, TheBufferedCopyAlsoTakesItsOwnForms) {
  // A background named by its index and an enumeration given as an empty object.
  const json document = json::parse(
      R"({"frame": {"background": {"kind": 1, "from": "#000000", "to": "#ffffff", "angle": 90}, "padding": 0,
          "radius": 0, "shadow": 0, "device": {"tablet": {}}}})");
  auto buffered = parse_video_edits_buffered(document);
  ASSERT_TRUE(buffered) << buffered.error();
  // The index counts from 0 in the order the refusal message lists the kinds: solid, gradient,
  // image, transparent. So 1 is gradient, and reordering the kinds would change what such a
  // document means.
  EXPECT_EQ(buffered->frame->background, FrameBackground(GradientBackground{"#000000", "#ffffff", 90}));
  EXPECT_EQ(buffered->frame->device, FrameDevice::Tablet);
  // Either form would be enough for this refusal: the kind is a number, and the device's object
  // holds {} instead of null.
  EXPECT_FALSE(parse_video_edits_value(document));
}

// The kind alone decides which members are read, so a colour left beside "transparent" is neither
// an error nor kept.
TEST(EditsReading, ATransparentBackgroundIgnoresItsOtherKeys) {
  auto background = parse_frame_background_value(json::parse(R"({"kind": "transparent", "color": "#ffffff"})"));
  ASSERT_TRUE(background) << background.error();
  EXPECT_EQ(*background, FrameBackground(TransparentBackground{}));
}

// The repeated key is settled by json::parse, which overwrites the earlier value, so the reader
// sees a single `text` and can't report a duplicate.
TEST(EditsReading, AKeyWrittenTwiceInTheTextKeepsItsLastValue) {
  auto titles =
      parse_titles_value(json::parse(R"([{"text":"a","text":"b","start":1,"end":2,"position":"top","size":"small"}])"));
  ASSERT_TRUE(titles) << titles.error();
  EXPECT_EQ(titles->front().text, "b");
}

TEST(EditsReading, ReadsClipsAndRequestsWithTheirDefaults) {
  // The first clip has an unknown `clip_id` and a null trim; the second and third are arrays with
  // the kind in front. After it a recording lists its id, trim start, trim end, mute and edits.
  auto clips = parse_export_clips_value(json::parse(
      R"([{"recording_id": "r1", "kind": "recording", "clip_id": "x", "trim_start_seconds": null},
          ["image", "/still.png", 3],
          ["recording", "r2", 1, 4, true, {"speed": 2}]])"));
  ASSERT_TRUE(clips) << clips.error();
  // Stops the test on a wrong count, as the lines below index up to the third clip.
  ASSERT_EQ(clips->size(), 3u);
  // The null trim start and the absent trim end both read as empty. Mute and edits, left out here
  // as well, must equal their defaults.
  EXPECT_EQ(std::get<ExportClipRecording>((*clips)[0]), (ExportClipRecording{"r1", std::nullopt, std::nullopt}));
  // `fit` is the only member of a still that may be left out, and it then reads as Fill.
  EXPECT_EQ(std::get<ExportClipImage>((*clips)[1]), (ExportClipImage{"/still.png", 3, FrameImageFit::Fill}));
  const auto& take = std::get<ExportClipRecording>((*clips)[2]);
  EXPECT_EQ(take.trim_end_seconds, 4);
  EXPECT_TRUE(take.mute);
  EXPECT_EQ(take.edits.speed, 2);

  // Uses the object form for the container and null for two members that may be absent. `edits` is
  // missing altogether, which gives default edits, while a null there would be refused.
  auto request = exports::parse_export_request_value(
      json::parse(R"({"recording_id": "r", "preset": "4k", "container": {"mov": null}, "mute": false,
                      "subtitles": null, "output_path": null})"));
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->preset, exports::ExportPreset::K4);
  EXPECT_EQ(request->container, settings::ContainerFormat::Mov);
  EXPECT_EQ(request->subtitles, SubtitleFiles{});
  EXPECT_EQ(request->edits, VideoEdits{});

  auto subtitles = parse_subtitle_files_value(json::parse(R"({"vtt": true})"));
  ASSERT_TRUE(subtitles);
  // The flags are in the order srt, vtt, so the true belongs to the second, and the absent srt
  // reads as false.
  EXPECT_EQ(*subtitles, (SubtitleFiles{false, true}));
  auto choice = parse_export_choice_value(json::parse(R"({"preset": "high_quality", "container": "mp4"})"));
  ASSERT_TRUE(choice);
  // The third member may be left out of the object form and is then empty.
  EXPECT_EQ(*choice, (ExportChoice{exports::ExportPreset::HighQuality, settings::ContainerFormat::Mp4, std::nullopt}));
  // Looking a preset up by name gives the same message as reading it from JSON, so the list of
  // names has to stay the same in both.
  EXPECT_EQ(export_preset_from_name("1080P").error(),
            "unknown variant `1080P`, expected one of `passthrough`, `small`, `1080p`, `high_quality`, `4k`, "
            "`audio_only`, `gif`, `prores4444`");
}

}  // namespace
}  // namespace kovane::video
