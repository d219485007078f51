/*
 * Checks the JSON that the edits writer makes from a VideoEdits, and that the native decoder reads
 * it back. The tests build their input as structs or parse it from compact JSON, where most items
 * are plain arrays, and the writer turns it into objects with named keys. The checks cover which
 * unset members become null and which lose their key, how keys are ordered and what happens to
 * numbers that are not finite. The last test sends a full document through writer, text and
 * decoder and compares the result with the values first parsed.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/EditModels.h"
#include "video/edits_json.h"
#include "video/edits_writer.h"

namespace kovane::video {
namespace {

using nlohmann::json;

// A document with every member set, as the checks leave one.
VideoEdits full_document() {
  // Items are positional here, so a shorter array leaves its trailing members unset: the blur
  // region stops after its rectangle and has no color or text, and the second camera layout stops
  // after its kind. Later tests rely on both gaps.
  auto read = parse_video_edits_value(json::parse(R"({
    "cuts": [[1, 2], [3.5, 4]],
    "speed": 1.5, "volume": 0.75,
    "crop": [0.1, 0.2, 0.5, 0.6],
    "titles": [["Intro \u00e9", 0, 2, "bottom", "large"]],
    "frame": [{"kind": "image", "path": "/pictures/bg.png", "fit": "fit", "blur": 0.25, "color": "#AbCdEf"},
              0.1, 0.05, 0.3, 1.7777, "tablet"],
    "zooms": [[1, 2, [0.1, 0.1, 0.5, 0.5], "linear"]],
    "cursor": {"draw": true, "smoothing": 0.4, "size": 2, "motion_blur": true, "look": "dot"},
    "speed_regions": [[5, 6, 2]],
    "regions": [["text", 1, 2, [0, 0, 0.5, 0.5], "#ffffff", "Label"], ["blur", 3, 4, [0.1, 0.1, 0.2, 0.2]]],
    "camera": [[0.8, 0.8, 0.25], "rounded_rectangle", true, 0.5, true,
               [[1, 2, "side_by_side", "left", true], [3, 4, "camera_full"]], 0.4, [0.6, "accurate"]],
    "fades": [1, 2, 0.1],
    "music": ["/music/song.m4a", 0.5, 1, 2, true, 3, [0.6, -30]],
    "captions": [[[1, 2, "One"], [2, 3, "Two \"quoted\""]], ["large", "top", false, "mono"], true]
  })"));
  // EXPECT rather than ASSERT, because the ASSERT macros return from the function without a value
  // and this one returns a document. If parsing fails, value_or hands back a default document and
  // the error text is in the test output.
  EXPECT_TRUE(read) << read.error();
  auto edits = read.value_or(VideoEdits{});
  // The parsed text has no keystrokes member, so the track path and the hidden ids are set
  // directly on the struct.
  edits.keystrokes = ExportKeystrokes{"/tracks/keys.jsonl", {4, 7}};
  return edits;
}

TEST(EditsWriter, TheDefaultDocumentHasElevenKeys) {
  // Comparing the whole object makes an extra key fail as much as a lost one. Unset camera, crop,
  // cursor and frame appear as null, while unset captions, fades, music and keystrokes have no key
  // at all.
  const json written = video_edits_to_value(VideoEdits{});
  EXPECT_EQ(written, json::parse(R"({"camera": null, "crop": null, "cursor": null, "cuts": [], "frame": null,
                                     "regions": [], "speed": 1.0, "speed_regions": [], "titles": [],
                                     "volume": 1.0, "zooms": []})"));
}

TEST(EditsWriter, WritesNullOrLeavesOutAsTheRendererExpects) {
  VideoEdits edits = full_document();
  // Four nested optionals are cleared, and they come out in two ways: background_blur and device
  // lose their key, while duck and hide_idle_seconds stay as null.
  edits.camera->background_blur.reset();
  edits.music->duck.reset();
  edits.cursor->hide_idle_seconds.reset();
  edits.frame->device.reset();
  // The value is const, so indexing with an absent key is not allowed in nlohmann::json and would
  // not insert one. Keys that may be left out are therefore tested with contains.
  const json written = video_edits_to_value(edits);
  EXPECT_FALSE(written["camera"].contains("background_blur"));
  EXPECT_EQ(written["camera"]["layouts"][0]["cut_in"], true);
  EXPECT_EQ(written["camera"]["layouts"][0]["side"], "left");
  // The second layout was given as start, end and kind only. Its cut_in is left out instead of
  // being written as false, but its side is still written, as "right".
  EXPECT_FALSE(written["camera"]["layouts"][1].contains("cut_in"));
  EXPECT_EQ(written["camera"]["layouts"][1]["side"], "right");
  EXPECT_TRUE(written["music"]["duck"].is_null());
  EXPECT_EQ(written["music"]["repeat"], true);
  EXPECT_TRUE(written["cursor"]["hide_idle_seconds"].is_null());
  // Unlike cut_in, the members a blur region lacks keep their keys and hold null.
  EXPECT_TRUE(written["regions"][1]["color"].is_null());
  EXPECT_TRUE(written["regions"][1]["text"].is_null());
  EXPECT_FALSE(written["frame"].contains("device"));
  EXPECT_TRUE(written["frame"].contains("aspect"));
  EXPECT_EQ(written["keystrokes"], json::parse(R"({"hidden": [4, 7], "track_path": "/tracks/keys.jsonl"})"));
  // The equality above treats signed and unsigned JSON integers of the same value as equal, so the
  // stored number type needs a check of its own.
  EXPECT_TRUE(written["keystrokes"]["hidden"][0].is_number_unsigned());
  EXPECT_TRUE(music_track_to_value(std::nullopt).is_null());
  EXPECT_TRUE(frame_style_to_value(std::nullopt).is_null());

  // The text lists every object's keys in byte order.
  const std::string text = written.dump();
  // Finds the first place where the key stands as a key: the colon follows the closing quote
  // directly because dump() without an indent adds no spaces. A string value with the same text
  // does not match.
  const auto at = [&](const char* key) { return text.find(std::string("\"") + key + "\":"); };
  EXPECT_LT(at("camera"), at("captions"));
  EXPECT_LT(at("captions"), at("crop"));
  EXPECT_LT(at("crop"), at("cursor"));
  // Byte order puts "cursor" before "cuts" because they first differ at the third letter, where r
  // comes before t.
  EXPECT_LT(at("cursor"), at("cuts"));
}

TEST(EditsWriter, NumbersThatAreNotFiniteBecomeNull) {
  VideoEdits edits;
  edits.speed = NAN;
  edits.cuts = {{INFINITY, 2}};
  // The optional idle time does hold a value here, minus infinity, so the null expected below
  // comes from the number check and not from an empty optional.
  edits.cursor = CursorStyle{true, 0, 1, -INFINITY, false, ExportCursorLook::System};
  edits.frame = FrameStyle{TransparentBackground{}, NAN, 0, 0, NAN, std::nullopt};
  const json written = video_edits_to_value(edits);
  // A JSON float holding NaN would print as null but is not null in the value itself. Checking
  // is_null before any dump shows that the writer replaces the number.
  EXPECT_TRUE(written["speed"].is_null());
  EXPECT_TRUE(written["cuts"][0]["start"].is_null());
  EXPECT_TRUE(written["cursor"]["hide_idle_seconds"].is_null());
  EXPECT_TRUE(written["frame"]["padding"].is_null());
  EXPECT_TRUE(written["frame"]["aspect"].is_null());
  EXPECT_NO_THROW((void)written.dump());
}

TEST(EditsWriter, WritesTheFrameStyleWithEveryDefault) {
  // Aspect and device are missing from this input. The exact text below shows aspect written as
  // null and device left out.
  auto frame = parse_frame_style_value(json::parse(
      R"({"background": {"kind": "solid", "color": "#112233"}, "padding": 0.08, "radius": 0.04, "shadow": 0.5})"));
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame_style_to_value(*frame).dump(),
            R"({"aspect":null,"background":{"color":"#112233","kind":"solid"},"padding":0.08,"radius":0.04,)"
            R"("shadow":0.5})");
  // Only kind and path are given, so the blur, color and fit expected below are the defaults
  // filled in on the way.
  auto image = parse_frame_background_value(json::parse(R"({"kind": "image", "path": "/bg.png"})"));
  ASSERT_TRUE(image);
  FrameStyle with_image;
  with_image.background = *image;
  with_image.device = FrameDevice::Tablet;
  EXPECT_EQ(frame_style_to_value(with_image)["background"],
            json::parse(R"({"blur": 0.0, "color": "#000000", "fit": "fill", "kind": "image", "path": "/bg.png"})"));
  EXPECT_EQ(frame_style_to_value(with_image)["device"], "tablet");
  // The preset file keeps declaration order.
  EXPECT_EQ(frame_style_value<nlohmann::ordered_json>(with_image).begin().key(), "background");
}

// What the renderer decodes is what the host wrote.
TEST(EditsWriter, TheNativeDecoderReadsTheWrittenDocument) {
  const VideoEdits edits = full_document();
  // The edits are placed inside a recording clip because the decoder is entered through
  // SequenceClip, and they are then read from its recording member.
  auto decoded = native::decodeParams<native::SequenceClip>(
      R"({"kind": "recording", "input_path": "/r.mp4", "mute": false, "edits": )" + video_edits_to_value(edits).dump() +
      "}");
  ASSERT_TRUE(decoded) << decoded.error().message;
  // A reference into decoded, which has to stay alive for all the checks below.
  const native::VideoEditsParams& n = decoded->recording.edits;

  // Sizes and optionals are checked with ASSERT before they are indexed or dereferenced, so a lost
  // item ends the test instead of reading past the end.
  ASSERT_EQ(n.cuts.size(), 2u);
  EXPECT_EQ(n.cuts[1].start, 3.5);
  EXPECT_EQ(n.speed, 1.5);
  EXPECT_EQ(n.volume, 0.75);
  ASSERT_TRUE(n.crop);
  // Exact comparison works for fractions such as 0.6, since the JSON text carries enough digits to
  // give back the same double.
  EXPECT_EQ(n.crop->height, 0.6);
  ASSERT_EQ(n.titles.size(), 1u);
  EXPECT_EQ(n.titles[0].text, "Intro \u00e9");
  EXPECT_EQ(n.titles[0].position, native::ExportTitlePosition::bottom);
  EXPECT_EQ(n.titles[0].size, native::ExportTitleSize::large);
  ASSERT_TRUE(n.frame);
  EXPECT_EQ(n.frame->background.kind, native::FrameBackground::Kind::image);
  EXPECT_EQ(n.frame->background.path, "/pictures/bg.png");
  EXPECT_EQ(n.frame->background.fit, native::FrameImageFit::fit);
  EXPECT_EQ(n.frame->background.blur, 0.25);
  EXPECT_EQ(n.frame->background.color, "#AbCdEf");
  EXPECT_EQ(n.frame->padding, 0.1);
  EXPECT_EQ(n.frame->aspect, 1.7777);
  EXPECT_EQ(n.frame->device, native::FrameDevice::tablet);
  ASSERT_EQ(n.zooms.size(), 1u);
  EXPECT_EQ(n.zooms[0].easing, native::ExportEasing::linear);
  EXPECT_EQ(n.zooms[0].rect.width, 0.5);
  ASSERT_TRUE(n.cursor);
  EXPECT_EQ(n.cursor->size, 2);
  // The cursor was parsed without an idle time, so this member went through the text as null and
  // must decode as absent, not as zero.
  EXPECT_FALSE(n.cursor->hideIdleSeconds);
  EXPECT_TRUE(n.cursor->motionBlur);
  EXPECT_EQ(n.cursor->look, native::ExportCursorLook::dot);
  ASSERT_EQ(n.speedRegions.size(), 1u);
  EXPECT_EQ(n.speedRegions[0].speed, 2);
  ASSERT_EQ(n.regions.size(), 2u);
  EXPECT_EQ(n.regions[0].kind, native::ExportRegionKind::text);
  EXPECT_EQ(n.regions[0].text, "Label");
  EXPECT_EQ(n.regions[1].kind, native::ExportRegionKind::blur);
  EXPECT_FALSE(n.regions[1].color);
  ASSERT_TRUE(n.camera);
  EXPECT_EQ(n.camera->placement.size, 0.25);
  EXPECT_EQ(n.camera->shape, native::CameraOverlayShape::roundedRectangle);
  EXPECT_TRUE(n.camera->border);
  EXPECT_TRUE(n.camera->mirror);
  ASSERT_EQ(n.camera->layouts.size(), 2u);
  EXPECT_EQ(n.camera->layouts[0].kind, native::ExportCameraLayoutKind::sideBySide);
  EXPECT_EQ(n.camera->layouts[0].side, native::ExportCameraSide::left);
  EXPECT_TRUE(n.camera->layouts[0].cutIn);
  // The written layout has no cut_in key, and the decoder has to take that as false.
  EXPECT_FALSE(n.camera->layouts[1].cutIn);
  EXPECT_EQ(n.camera->transition, 0.4);
  ASSERT_TRUE(n.camera->backgroundBlur);
  EXPECT_EQ(n.camera->backgroundBlur->quality, native::ExportBlurQuality::accurate);
  ASSERT_TRUE(n.fades);
  EXPECT_EQ(n.fades->cutFade, 0.1);
  ASSERT_TRUE(n.music);
  EXPECT_EQ(n.music->path, "/music/song.m4a");
  EXPECT_TRUE(n.music->repeats);
  EXPECT_EQ(n.music->offset, 3);
  ASSERT_TRUE(n.music->duck);
  EXPECT_EQ(n.music->duck->thresholdDb, -30);
  ASSERT_TRUE(n.captions);
  ASSERT_EQ(n.captions->segments.size(), 2u);
  EXPECT_EQ(n.captions->segments[1].text, "Two \"quoted\"");
  EXPECT_EQ(n.captions->style.font, native::ExportCaptionFont::mono);
  EXPECT_EQ(n.captions->style.position, native::ExportCaptionPosition::top);
  EXPECT_FALSE(n.captions->style.box);
  EXPECT_TRUE(n.captions->burnIn);
  ASSERT_TRUE(n.keystrokes);
  EXPECT_EQ(n.keystrokes->trackPath, "/tracks/keys.jsonl");
  // The ids are written as unsigned numbers and decoded into signed 64-bit ones. The extra
  // parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(n.keystrokes->hidden, (std::vector<std::int64_t>{4, 7}));

  // The default document decodes too, and every member is absent or empty.
  auto empty = native::decodeParams<native::SequenceClip>(
      R"({"kind": "recording", "input_path": "/r.mp4", "mute": false, "edits": )" +
      video_edits_to_value(VideoEdits{}).dump() + "}");
  ASSERT_TRUE(empty) << empty.error().message;
  // Camera is null in this document, while music and keystrokes have no key, so both forms must
  // decode as absent.
  EXPECT_FALSE(empty->recording.edits.camera || empty->recording.edits.music || empty->recording.edits.keystrokes);
}

}  // namespace
}  // namespace kovane::video
