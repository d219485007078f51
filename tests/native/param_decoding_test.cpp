// The decoder's messages name the first fault in each record's key order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bridge/Models.h"
#include "invoke_support.h"

namespace kovane::native {
namespace {

using nlohmann::json;
using testing::errorMessage;
using testing::invoke;

// These two records are complete and valid, so a case built on them fails only for the key it
// changes. They are shared by the tests in this file; edited takes its base by value and leaves
// them as they are.
const json kVideo = {{"width", 1920}, {"height", 1080}, {"fps", 30}, {"codec", "h264"}};
const json kAudio = {{"system_audio", false}, {"microphone", false}};

// `base` with each key of `changes` set, or removed where the change is null.
json edited(json base, const json& changes) {
  // Only the top level is looked at. A null deeper down, such as fps inside a new video record,
  // stays a null and reaches the decoder.
  for (const auto& [key, change] : changes.items()) {
    if (change.is_null()) {
      // Null means removal here, so a case that needs a top-level null in the request can't get it
      // through edited and has to set it afterwards.
      base.erase(key);
    } else {
      // The value is replaced whole, not merged. A case that changes only fps must therefore
      // repeat width, height and codec, or the decoder would report one of those as missing.
      base[key] = change;
    }
  }
  return base;
}

// Builds a start_capture request that decodes as it stands, with the given changes applied at its
// top level. A null change drops a key: {"container", nullptr} tests a missing container, not a
// null one.
json startCapture(const json& changes) {
  return edited({{"session_id", "s1"},
                 {"output_path", "/tmp/a.mp4"},
                 {"container", "mp4"},
                 {"source", {{"type", "display"}, {"display_id", 1}}},
                 {"video", kVideo},
                 {"audio", kAudio}},
                changes);
}

// The same for export_video. The optional target and edits are left out, so a case adds them
// through its changes.
json exportVideo(const json& changes) {
  return edited({{"job_id", "j"},
                 {"input_path", "/in.mp4"},
                 {"output_path", "/out.mp4"},
                 {"container", "mp4"},
                 {"preset", "small"}},
                changes);
}

// Three kinds of fault differ in how they name the key. A missing key is given alone ('fps'),
// while a null or a wrong type is given with its whole path ('video.fps'). An unknown value also
// carries the path, followed by a reason.
TEST(ParamDecoding, FaultsAreReportedWithTheirMessages) {
  struct Case {
    const char* name;
    const char* method;
    // A nullptr here becomes a JSON null, and the rows that use it expect the message for a
    // missing first key. An array or a text in its place is a type fault with an empty path, since
    // the fault lies in the parameters themselves.
    json params;
    std::string message;
  };
  // Several rows hold two faults, to fix which one is reported. An export_video request with a
  // target that lacks audio_kbps and no job_id must name audio_kbps, because the target is read
  // first. With no target at all, that step passes and job_id is the first fault.
  const Case cases[] = {
      {"no params, first required key", "start_capture", json::object(), "Missing parameter 'session_id'"},
      {"take_screenshot without params", "take_screenshot", nullptr, "Missing parameter 'source'"},
      {"export_video: optional keys come first", "export_video", json::object(), "Missing parameter 'job_id'"},
      {"export_video: then input_path", "export_video", {{"job_id", "j"}}, "Missing parameter 'input_path'"},
      {"export_video: then container",
       "export_video",
       {{"job_id", "j"}, {"input_path", "/a"}, {"output_path", "/b"}},
       "Missing parameter 'container'"},
      {"export_video: a malformed target before a missing job_id",
       "export_video",
       {{"target", {{"video_kbps", 1}}}},
       "Missing parameter 'audio_kbps'"},
      {"export_video: null preset", "export_video",
       [] {
         // The null is set after exportVideo returns. Passed in as a change it would remove the
         // key, and the message would be the one for a missing preset.
         auto params = exportVideo(json::object());
         params["preset"] = nullptr;
         return params;
       }(),
       "Null value for 'preset'"},
      {"params that are an array", "probe_media", json::array({1}), "Invalid type for ''"},
      {"params that are a text", "pin_image", "x", "Invalid type for ''"},
      {"null inside a nested record", "start_capture",
       startCapture({{"video", {{"width", 1}, {"height", 1}, {"fps", nullptr}, {"codec", "h264"}}}}),
       "Null value for 'video.fps'"},
      {"missing inside a nested record names the key alone", "start_capture",
       startCapture({{"video", {{"width", 1}, {"height", 1}, {"codec", "h264"}}}}), "Missing parameter 'fps'"},
      {"text for a number", "start_capture",
       startCapture({{"video", {{"width", 1}, {"height", 1}, {"fps", "30"}, {"codec", "h264"}}}}),
       "Invalid type for 'video.fps'"},
      {"unknown source type", "start_capture", startCapture({{"source", {{"type", "screen"}}}}),
       "Invalid value for 'source.type': Unknown source type 'screen'"},
      {"source type differs in case",
       "take_screenshot",
       {{"source", {{"type", "Display"}, {"display_id", 1}}}},
       "Invalid value for 'source.type': Unknown source type 'Display'"},
      {"display source without its id",
       "start_scroll_capture",
       {{"source", {{"type", "display"}}}},
       "Missing parameter 'display_id'"},
      {"display source with a null id",
       "start_scroll_capture",
       {{"source", {{"type", "display"}, {"display_id", nullptr}}}},
       "Null value for 'source.display_id'"},
      {"area without rect width",
       "take_screenshot",
       {{"source", {{"type", "area"}, {"display_id", 1}, {"rect", {{"x", 0}, {"y", 0}, {"height", 5}}}}}},
       "Missing parameter 'width'"},
      {"source as a text", "start_capture", startCapture({{"source", "display"}}), "Invalid type for 'source'"},
      {"missing session_id before output_path", "start_capture",
       startCapture({{"session_id", nullptr}, {"output_path", nullptr}}), "Missing parameter 'session_id'"},
      {"missing container before source", "start_capture", startCapture({{"container", nullptr}, {"source", nullptr}}),
       "Missing parameter 'container'"},
      {"toolbar without show", "start_capture", startCapture({{"toolbar", {{"compact", true}}}}),
       "Missing parameter 'show'"},
      {"show_cursor as a number",
       "start_scroll_capture",
       {{"source", {{"type", "window"}, {"window_id", 3}}}, {"show_cursor", 1}},
       "Invalid type for 'show_cursor'"},
      {"finish_scroll_capture reports output_path first", "finish_scroll_capture", json::object(),
       "Missing parameter 'output_path'"},
      {"finish_scroll_capture without format",
       "finish_scroll_capture",
       {{"output_path", "/a.png"}},
       "Missing parameter 'format'"},
      {"show_capture_preview without caption",
       "show_capture_preview",
       {{"path", "/a.png"}},
       "Missing parameter 'caption'"},
      {"update_toolbar state before microphone_enabled", "update_toolbar", json::object(), "Missing parameter 'state'"},
      {"update_toolbar null flag",
       "update_toolbar",
       {{"state", "paused"}, {"microphone_enabled", nullptr}},
       "Null value for 'microphone_enabled'"},
      {"display id as a text", "display_thumbnail", {{"display_id", "1"}}, "Invalid type for 'display_id'"},
      {"pin_image scale as a text", "pin_image", {{"path", "/a.png"}, {"scale", "2"}}, "Invalid type for 'scale'"},
      {"teleprompter reads text first", "show_teleprompter", json::object(), "Missing parameter 'text'"},
      {"request_permission without params", "request_permission", nullptr, "Missing parameter 'kind'"},
      {"one-key records", "copy_image_data_to_clipboard", json::object(), "Missing parameter 'png_base64'"},
      {"edits: missing titles", "export_video",
       exportVideo({{"edits", {{"cuts", json::array()}, {"speed", 1}, {"volume", 1}}}}), "Missing parameter 'titles'"},
      {"edits: text speed", "export_video",
       exportVideo({{"edits", {{"cuts", json::array()}, {"speed", "1"}, {"volume", 1}, {"titles", json::array()}}}}),
       "Invalid type for 'edits.speed'"},
      {"edits: unknown frame background", "export_video",
       exportVideo(
           {{"edits",
             {{"cuts", json::array()},
              {"speed", 1},
              {"volume", 1},
              {"titles", json::array()},
              {"frame", {{"background", {{"kind", "pattern"}}}, {"padding", 0}, {"radius", 0}, {"shadow", 0}}}}}}),
       "Invalid value for 'edits.frame.background.kind': unknown background pattern"},
      {"sequence: unknown clip kind",
       "export_sequence_frame",
       {{"output_path", "/a.png"}, {"clips", json::array({{{"kind", "video"}}})}, {"at_seconds", 0}},
       "Invalid value for 'clips.Index 0.kind': unknown clip video"},
      {"list element of the wrong type",
       "share_files",
       {{"paths", json::array({"/a", 7})}},
       "Invalid type for 'paths.Index 1'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole message is compared, so a change of wording in the decoder fails here. List
    // positions appear in paths as "Index" with a count from 0: the 7 after "/a" is at
    // 'paths.Index 1'.
    EXPECT_EQ(errorMessage(invoke(c.method, c.params)), c.message);
  }
}

// These values mostly have the right JSON type but lie outside what the field accepts. A fraction
// such as 1.5 is still a number, so it is reported as an invalid value and not as an invalid type.
// Names are matched exactly: "MP4" is refused where "mp4" passes, and "jpg" doesn't stand for
// "jpeg".
TEST(ParamDecoding, ValuesOutsideTheirListsOrRangesAreRefused) {
  struct Case {
    const char* name;
    const char* method;
    json params;
    // Only the start of the message is fixed, up to the colon after the path; the reason that
    // follows may change without breaking the test.
    std::string pathPrefix;
  };
  // 4294967296 is 2^32, one more than the largest unsigned 32-bit number, and -1 is one below the
  // smallest. Both must be refused, since a silent conversion would turn them into the ids 0 and
  // 4294967295.
  const Case cases[] = {
      {"container in capitals", "start_capture", startCapture({{"container", "MP4"}}),
       "Invalid value for 'container': "},
      {"codec outside the list", "start_capture",
       startCapture({{"video", {{"width", 1}, {"height", 1}, {"fps", 30}, {"codec", "av1"}}}}),
       "Invalid value for 'video.codec': "},
      {"negative display id", "start_capture", startCapture({{"source", {{"type", "display"}, {"display_id", -1}}}}),
       "Invalid value for 'source.display_id': "},
      {"display id above 32 bits", "start_capture",
       startCapture({{"source", {{"type", "display"}, {"display_id", 4294967296LL}}}}),
       "Invalid value for 'source.display_id': "},
      {"fraction for an integer", "app_icon", {{"bundle_id", "x"}, {"size", 1.5}}, "Invalid value for 'size': "},
      {"gif is no image format",
       "finish_scroll_capture",
       {{"output_path", "/a"}, {"format", "gif"}},
       "Invalid value for 'format': "},
      {"jpg is not jpeg",
       "take_screenshot",
       {{"source", {{"type", "display"}, {"display_id", 1}}}, {"output_path", "/a"}, {"format", "jpg"}},
       "Invalid value for 'format': "},
      {"aspect ratio with a slash", "select_area", {{"aspect_ratio", "16/9"}}, "Invalid value for 'aspect_ratio': "},
      {"unknown permission", "request_permission", {{"kind", "location"}}, "Invalid value for 'kind': "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second call, in the failure text, runs only when the check fails.
    EXPECT_TRUE(errorMessage(invoke(c.method, c.params)).starts_with(c.pathPrefix))
        << errorMessage(invoke(c.method, c.params));
  }
}

TEST(ParamDecoding, AbsentAndNullOptionalKeysLeaveFieldsAbsent) {
  // decodeParams is called directly here, so the decoded fields can be looked at without running
  // the method behind them.
  auto area = decodeParams<SelectAreaParams>("{}");
  ASSERT_TRUE(area);
  // The chain is false only if none of the fields is set, so one check covers them all, but a
  // failure doesn't say which field it was.
  EXPECT_FALSE(area->aspectRatio || area->purpose || area->live || area->magnifier);

  // A null camera_id is accepted and leaves the field absent, unlike a null display_id, which the
  // fault table above expects to be refused.
  auto camera = decodeParams<TakeScreenshotParams>(
      R"({"source":{"type":"camera","camera_id":null},"output_path":"/a","format":"png","show_cursor":null})");
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->source.type, CaptureSource::Type::camera);
  EXPECT_FALSE(camera->source.cameraId);
  EXPECT_FALSE(camera->showCursor);

  // This also proves that the base record is valid, which the fault cases built on it rely on.
  auto capture = decodeParams<StartCaptureParams>(startCapture(json::object()).dump());
  ASSERT_TRUE(capture);
  EXPECT_FALSE(capture->cursorTrackPath || capture->keystrokeTrackPath || capture->cameraTrack ||
               capture->hideMenuBar || capture->cursor || capture->toolbar || capture->camera || capture->effects);

  // Keys of other source variants are ignored.
  auto display =
      decodeParams<StartScrollCaptureParams>(R"({"source":{"type":"display","display_id":1,"window_id":5}})");
  ASSERT_TRUE(display);
  // Comparing the whole source, not just its display id, is meant to catch a window_id of 5 that
  // found its way into a display source.
  EXPECT_EQ(display->source, (CaptureSource{CaptureSource::Type::display, 1}));

  auto languages = decodeParams<ReadTextParams>(R"({"path":"/a.png","languages":[]})");
  // The left operand must come first: languages->languages may be read only after a successful
  // decode. The list itself has to be present, because an empty list is kept apart from an absent
  // one.
  ASSERT_TRUE(languages && languages->languages);
  EXPECT_TRUE(languages->languages->empty());
}

// Each nested record is given with some of its optional keys left out. The defaults have to fill
// those gaps one at a time and leave the given values alone, at every depth down to the style
// inside captions and the duck inside music.
TEST(ParamDecoding, EditDocumentDefaultsApplyKeyByKey) {
  auto decoded = decodeParams<ExportVideoParams>(
      exportVideo({{"edits",
                    {{"cuts", json::array()},
                     {"speed", 1},
                     {"volume", 1},
                     {"titles", json::array()},
                     {"crop", nullptr},
                     {"cursor", {{"draw", false}, {"smoothing", 0.5}}},
                     {"captions", {{"segments", json::array()}, {"style", {{"size", "large"}}}}},
                     {"music", {{"path", "/m.mp3"}, {"volume", 0.5}, {"duck", {{"amount", 0.4}}}}},
                     {"frame",
                      {{"background", {{"kind", "image"}, {"path", "/bg.png"}}},
                       {"padding", 0.1},
                       {"radius", 0},
                       {"shadow", 0}}}}}})
          .dump());
  // The test stops here if decoding failed, since the lines below read through the result; the
  // decoder's message is printed with the failure.
  ASSERT_TRUE(decoded) << decoded.error().message;
  const auto& edits = *decoded->edits;
  EXPECT_FALSE(edits.crop);
  // A list that isn't given decodes as an empty one, so callers can loop over it without a
  // presence check. An absent single record, like crop above, stays absent.
  EXPECT_TRUE(edits.speedRegions.empty());
  EXPECT_EQ(edits.cursor->size, 1.0);
  EXPECT_FALSE(edits.cursor->motionBlur);
  EXPECT_EQ(edits.cursor->look, ExportCursorLook::system);
  EXPECT_FALSE(edits.cursor->hideIdleSeconds);
  // The size comes from the request, while position and box in the same style record come from the
  // defaults. A partly filled style must not be replaced by a default one.
  EXPECT_EQ(edits.captions->style.size, ExportCaptionSize::large);
  EXPECT_EQ(edits.captions->style.position, ExportCaptionPosition::bottom);
  EXPECT_TRUE(edits.captions->style.box);
  // Only the amount was sent for duck, so -35 is the default threshold.
  EXPECT_EQ(edits.music->duck->thresholdDb, -35);
  EXPECT_FALSE(edits.music->repeats);
  EXPECT_EQ(edits.frame->background.fit, FrameImageFit::fill);
  // The color gets its default although the background is an image and the request names no color.
  EXPECT_EQ(edits.frame->background.color, "#000000");
}

}  // namespace
}  // namespace kovane::native
