// What the host writes is what the native layer reads: each request record goes through the real
// decoder, which refuses a wrong key, type or value with InvalidRequest before any service runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/native/invoker.h"
#include "platform/native/requests.h"

namespace kovane::native {
namespace {

using nlohmann::json;

// The requests only need decoding: without a display the panels refuse at once instead of
// waiting for a user to select an area.
void withoutDisplay() {
  ::unsetenv("DISPLAY");
}

// A method may refuse what it was asked (an unknown application, say), never the form of it.
void expectDecoded(const AppResult<json>& reply) {
  // Success and every other error code pass, since a file such as /tmp/in.mp4 need not exist for a
  // request to be well formed. InvalidRequest alone does not settle it, as a method may also use
  // that code for a sound request it cannot serve.
  if (reply || reply.error().code != AppErrorCode::InvalidRequest) return;
  // The beginnings of the decoder's own messages, such as "Invalid type for 'path'". This list
  // must follow the native wording: a changed message would no longer match and the tests would
  // pass without checking anything.
  for (const char* decoding :
       {"Invalid type for", "Null value for", "Missing parameter", "Invalid value for", "Invalid params"}) {
    // EXPECT, not ASSERT, so the caller goes on with its remaining requests; the caller's trace
    // names the method and the parameters.
    EXPECT_FALSE(reply.error().message.starts_with(decoding)) << reply.error().message;
  }
}

TEST(NativeRequests, EveryWrittenRecordDecodesOnTheNativeSide) {
  // Must come before the first call, or select_area could open a panel and leave the test waiting
  // for a user.
  withoutDisplay();
  // Nearly every optional member is set, because a member left out is not written and its key
  // would never reach the native decoder.
  StartCaptureParams capture;
  capture.session_id = "s1";
  capture.output_path = "/tmp/capture.mp4";
  capture.container = ContainerFormat::Mov;
  capture.source = CaptureSource::area(2, Rect{0, 0, 640, 480});
  capture.video = {1920, 1080, 60, VideoCodec::Hevc, 8'000'000, 2.0};
  capture.audio = {true, true, "mic-1", false};
  capture.camera_track = CameraTrackPaths{"/tmp/screen.mp4", "/tmp/camera.mp4"};
  capture.show_cursor = true;
  capture.show_toolbar = true;
  capture.compact_toolbar = false;
  // The camera and effects settings are held as ready-made JSON, so their keys are not checked by
  // the compiler; only the native decoder can tell whether a name or value is wrong.
  capture.camera = json{{"mirror", true}, {"position", "top_left"}, {"shape", "square"}, {"size", "large"}};
  capture.effects = json{{"cursor_highlight", true}, {"click_effects", false}, {"magnifier", false},
                         {"magnifier_zoom", 2},      {"keystrokes", true},     {"keystrokes_all_keys", false}};

  ExportVideoParams exported;
  exported.job_id = "job-1";
  exported.input_path = "/tmp/in.mp4";
  exported.output_path = "/tmp/out.gif";
  exported.preset = ExportPreset::Gif;
  // Target and edits are likewise passed on as JSON. The gif preset is chosen together with
  // gif_fps so that this key is decoded too.
  exported.target = json{{"video_kbps", 900}, {"audio_kbps", 96}, {"max_height", 720}, {"clamped", false}};
  exported.edits = json{{"cuts", json::array()}, {"speed", 1}, {"volume", 1}, {"titles", json::array()}};
  exported.gif_fps = 15;

  struct Case {
    const char* method;
    json params;
  };
  // Both states of the optional members appear across the table: window_thumbnail goes without a
  // width and display_thumbnail with one, and one screenshot names its optional switch while the
  // other does not. The id 4000000000 needs all 32 unsigned bits.
  const Case cases[] = {
      {"start_capture", to_params(capture)},
      {"take_screenshot",
       to_params(TakeScreenshotParams{CaptureSource::window(9), "/tmp/a.png", ImageFormat::Heic, true, std::nullopt})},
      {"take_screenshot", to_params(TakeScreenshotParams{CaptureSource::camera(std::nullopt), "/tmp/a.jpg",
                                                         ImageFormat::Jpeg, std::nullopt, std::nullopt})},
      {"start_scroll_capture", to_params(StartScrollCaptureParams{CaptureSource::device("d-1"), false})},
      {"finish_scroll_capture", to_params(FinishScrollCaptureParams{"/tmp/s.png", ImageFormat::Png})},
      {"display_thumbnail", to_params(DisplayThumbnailParams{4000000000u, 320})},
      {"window_thumbnail", to_params(WindowThumbnailParams{5, std::nullopt})},
      {"app_icon", to_params(AppIconParams{"org.example", 64})},
      {"select_area",
       to_params(SelectAreaParams{AspectRatioOption::Ratio9x16, SelectionPurpose::Screenshot, true, std::nullopt})},
      {"show_capture_preview", to_params(ShowCapturePreviewParams{"/tmp/a.png", "Saved", "shot-1"})},
      {"pin_image", to_params(PinImageParams{"/tmp/a.png", 0.5})},
      {"save_file_as", to_params(SaveFileAsParams{"/tmp/a.png", std::nullopt})},
      {"copy_image_to_clipboard", to_params(CopyImageParams{"/tmp/a.png", false})},
      {"read_text", to_params(ReadTextParams{"/tmp/a.png", std::vector<std::string>{"en-US"}})},
      {"export_video", to_params(exported)},
      {"probe_media", path_params("/tmp/a.mp4")},
      // A whole 1 × 1 PNG: the native side reads the image before the clipboard.
      {"copy_image_data_to_clipboard", png_params("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC")},
      {"copy_text_to_clipboard", text_params("hello")},
  };
  NativeLayer layer;
  // One layer serves all the requests in turn, so what one leaves behind is still there for the
  // next. That is why only the form of each request is judged, not its success.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
    auto reply = layer.invoke(c.method, c.params);
    expectDecoded(reply);
  }

  // The update_toolbar reply is null at once, so its decoding shows in the reply itself.
  auto toolbar = layer.invoke("update_toolbar",
                              to_params(UpdateToolbarParams{ToolbarRecordingState::Paused, true, std::nullopt, false}));
  // A stricter check than expectDecoded: success is required here, as this method has no outside
  // reason to refuse.
  ASSERT_TRUE(toolbar) << toolbar.error().message;
  EXPECT_TRUE(toolbar->is_null());
  // The request for job-1 went out above. Whatever became of that export, cancelling it must
  // succeed.
  auto cancel = layer.invoke("cancel_export", job_params("job-1"));
  ASSERT_TRUE(cancel);
}

// The wire texts of every value of an enumeration with `count` values, in declaration order.
template <class E>
std::vector<std::string> texts_of(int count, std::string_view (*text)(E)) {
  std::vector<std::string> out;
  // The casts run from 0 to count - 1, so the enumeration must start at 0 and have no gaps. The
  // count is given by hand: a value added to the enumeration is only covered once the caller's
  // number is raised too.
  for (int i = 0; i < count; ++i) out.emplace_back(text(static_cast<E>(i)));
  return out;
}

TEST(NativeRequests, EveryEnumerationValueIsWrittenAsListedAndReadByTheNativeSide) {
  withoutDisplay();
  using Texts = std::vector<std::string>;
  // wire_text is overloaded for several enumerations, and naming the type argument picks the right
  // one. The result is compared with the list below and then reused to build requests.
  const auto containers = texts_of<ContainerFormat>(2, wire_text);
  const auto codecs = texts_of<VideoCodec>(3, wire_text);
  const auto formats = texts_of<ImageFormat>(3, wire_text);
  const auto presets = texts_of<ExportPreset>(8, wire_text);
  const auto ratios = texts_of<AspectRatioOption>(5, wire_text);
  const auto purposes = texts_of<SelectionPurpose>(2, wire_text);
  const auto states = texts_of<ToolbarRecordingState>(2, wire_text);
  const auto kinds = texts_of<PermissionKind>(4, permission_kind_text);
  // The comparisons are by position, so they fix both the spelling and the order of declaration.
  // The texts are part of the format shared with the native side: renaming one here means renaming
  // it there.
  EXPECT_EQ(containers, (Texts{"mp4", "mov"}));
  EXPECT_EQ(codecs, (Texts{"h264", "hevc", "prores422"}));
  EXPECT_EQ(formats, (Texts{"png", "jpeg", "heic"}));
  EXPECT_EQ(presets, (Texts{"passthrough", "small", "1080p", "high_quality", "4k", "audio_only", "gif", "prores4444"}));
  EXPECT_EQ(ratios, (Texts{"free", "16:9", "4:3", "1:1", "9:16"}));
  EXPECT_EQ(purposes, (Texts{"record", "screenshot"}));
  EXPECT_EQ(states, (Texts{"recording", "paused"}));
  EXPECT_EQ(kinds, (Texts{"screen_recording", "microphone", "camera", "input_monitoring"}));

  // Each text in a request the native decoder reads; a refused value would be InvalidRequest.
  const json video = {{"width", 1}, {"height", 1}, {"fps", 30}};
  // A valid start_capture request except for the missing video part. The loops copy it, so a
  // change for one value does not carry over into the next request.
  const json capture = {{"session_id", "s"},
                        {"output_path", "/tmp/x.mp4"},
                        {"container", "mp4"},
                        {"source", {{"type", "display"}, {"display_id", 1}}},
                        {"audio", {{"system_audio", false}, {"microphone", false}}}};
  // The requests are first gathered and then sent in one loop, so every enumeration goes through
  // the same check.
  std::vector<std::pair<std::string, json>> requests;
  for (const auto& c : containers) {
    json p = capture;
    p["container"] = c;
    p["video"] = video;
    // A fixed codec, so that the container is the only thing that differs between these requests.
    p["video"]["codec"] = "h264";
    requests.emplace_back("start_capture", p);
  }
  for (const auto& c : codecs) {
    json p = capture;
    p["video"] = video;
    // The container stays mp4 even for prores422. Whether the two go together is not asked here,
    // only whether the decoder knows the codec's text.
    p["video"]["codec"] = c;
    requests.emplace_back("start_capture", p);
  }
  for (const auto& f : formats)
    requests.emplace_back("finish_scroll_capture", json{{"output_path", "/tmp/s"}, {"format", f}});
  // Written by hand and not through to_params: what is tested is that the native side knows each
  // preset's text, while the written records have their own tests.
  for (const auto& p : presets) {
    requests.emplace_back("export_video", json{{"job_id", "j"},
                                               {"input_path", "/tmp/in.mp4"},
                                               {"output_path", "/tmp/out"},
                                               {"container", "mp4"},
                                               {"preset", p}});
  }
  // A request with the one key suffices, as the other members of select_area are optional.
  for (const auto& r : ratios) requests.emplace_back("select_area", json{{"aspect_ratio", r}});
  for (const auto& p : purposes) requests.emplace_back("select_area", json{{"purpose", p}});
  for (const auto& s : states)
    requests.emplace_back("update_toolbar", json{{"state", s}, {"microphone_enabled", false}});
  // Only the decoding of the kind counts; whatever the native side answers about the permission
  // itself is accepted.
  for (const auto& k : kinds) requests.emplace_back("request_permission", json{{"kind", k}});

  NativeLayer layer;
  for (const auto& [method, params] : requests) {
    SCOPED_TRACE(method + " " + params.dump());
    auto reply = layer.invoke(method, params);
    // The trace above holds the full request, so a failure shows which text was refused.
    expectDecoded(reply);
  }
}

// Every key, nesting and number type each record writes: the native side reads these texts.
TEST(NativeRequests, EachRecordIsWrittenWithItsExactKeysAndTypes) {
  // Sets each optional member, so that each key appears once in the expected text. The values
  // differ from the defaults where that shows more, such as a cursor switched off and a prores422
  // codec.
  StartCaptureParams capture;
  capture.session_id = "s1";
  capture.output_path = "/tmp/capture.mov";
  capture.cursor_track_path = "/tmp/cursor.json";
  capture.keystroke_track_path = "/tmp/keys.json";
  capture.camera_track = CameraTrackPaths{"/tmp/screen.mp4", "/tmp/camera.mp4"};
  capture.hide_menu_bar = true;
  capture.container = ContainerFormat::Mov;
  capture.source = CaptureSource::area(2, Rect{0, 8, 640, 480});
  capture.video = {1920, 1080, 60, VideoCodec::Prores422, 8'000'000, 2.0};
  // The microphone is off but still has an id: both are written, so the id does not depend on the
  // switch.
  capture.audio = {true, false, "mic-1", false};
  capture.show_cursor = false;
  capture.show_toolbar = true;
  capture.compact_toolbar = false;
  capture.camera = json{{"mirror", true}};
  capture.effects = json{{"magnifier_zoom", 2}};

  // Only what a capture needs. Its expected text shows which keys vanish when unset: the bitrate,
  // the keyframe interval, the microphone id and voice processing, besides whole sections such as
  // the cursor.
  StartCaptureParams bare;
  bare.session_id = "s2";
  bare.output_path = "/tmp/bare.mp4";
  bare.source = CaptureSource::display(1);
  bare.video = {1280, 720, 30, VideoCodec::H264, std::nullopt, std::nullopt};
  // The compact switch goes only inside a shown or hidden toolbar.
  bare.compact_toolbar = true;

  // Tells false from unset. With show_toolbar set to false the toolbar section is written as
  // {"show":false}, while `bare`, where it is unset, has no such section even though its compact
  // switch is on.
  StartCaptureParams hiddenToolbar = bare;
  hiddenToolbar.show_toolbar = false;
  hiddenToolbar.compact_toolbar = std::nullopt;

  // The members are set in a different order from the expected text, which makes no difference
  // because both sides are compared with sorted keys.
  ExportVideoParams exported;
  exported.target = json{{"video_kbps", 900}};
  exported.camera_track = CameraTrackPaths{"/tmp/s.mp4", "/tmp/c.mp4"};
  exported.cursor_track_path = "/tmp/cursor.json";
  exported.job_id = "job-1";
  exported.input_path = "/tmp/in.mp4";
  exported.output_path = "/tmp/out.gif";
  exported.container = ContainerFormat::Mov;
  exported.preset = ExportPreset::Gif;
  exported.trim_start_seconds = 1.5;
  exported.trim_end_seconds = 4.0;
  exported.mute = true;
  exported.edits = json{{"speed", 1}};
  exported.gif_fps = 15;
  exported.gif_max_width = 480;

  // Leaves the container and the preset alone, so the expected "mp4" and "passthrough" come from
  // the defaults of the record.
  ExportVideoParams bareExport;
  bareExport.job_id = "job-2";
  bareExport.input_path = "/tmp/in.mp4";
  bareExport.output_path = "/tmp/out.mp4";

  struct Case {
    const char* name;
    json written;
    const char* expected;
  };
  // The number types matter as much as the keys. A rectangle's 2 is written as 2.0 because its
  // members are floating-point, while ids, sizes in pixels and rates stay integers. The
  // magnifier_zoom of 2 also stays an integer, since the effects go out just as they were given.
  const Case cases[] = {
      {"display source", to_params(CaptureSource::display(3)), R"({"type":"display","display_id":3})"},
      {"window source", to_params(CaptureSource::window(4000000000u)), R"({"type":"window","window_id":4000000000})"},
      {"area source", to_params(CaptureSource::area(1, Rect{1.5, 2, 3, 4})),
       R"({"type":"area","display_id":1,"rect":{"x":1.5,"y":2.0,"width":3.0,"height":4.0}})"},
      {"camera source", to_params(CaptureSource::camera("cam-1")), R"({"type":"camera","camera_id":"cam-1"})"},
      {"device source", to_params(CaptureSource::device("d-1")), R"({"type":"device","device_id":"d-1"})"},
      {"full capture", to_params(capture),
       R"({"session_id":"s1","output_path":"/tmp/capture.mov","container":"mov",
           "source":{"type":"area","display_id":2,"rect":{"x":0.0,"y":8.0,"width":640.0,"height":480.0}},
           "video":{"width":1920,"height":1080,"fps":60,"codec":"prores422","bitrate":8000000,
                    "keyframe_interval_seconds":2.0},
           "audio":{"system_audio":true,"microphone":false,"microphone_id":"mic-1","voice_processing":false},
           "cursor_track_path":"/tmp/cursor.json","keystroke_track_path":"/tmp/keys.json",
           "camera_track":{"screen_path":"/tmp/screen.mp4","camera_path":"/tmp/camera.mp4"},
           "hide_menu_bar":true,"cursor":{"show_cursor":false},"toolbar":{"show":true,"compact":false},
           "camera":{"mirror":true},"effects":{"magnifier_zoom":2}})"},
      {"bare capture", to_params(bare),
       R"({"session_id":"s2","output_path":"/tmp/bare.mp4","container":"mp4",
           "source":{"type":"display","display_id":1},
           "video":{"width":1280,"height":720,"fps":30,"codec":"h264"},
           "audio":{"system_audio":false,"microphone":false}})"},
      {"hidden toolbar", to_params(hiddenToolbar),
       R"({"session_id":"s2","output_path":"/tmp/bare.mp4","container":"mp4",
           "source":{"type":"display","display_id":1},
           "video":{"width":1280,"height":720,"fps":30,"codec":"h264"},
           "audio":{"system_audio":false,"microphone":false},"toolbar":{"show":false}})"},
      {"display thumbnail", to_params(DisplayThumbnailParams{7, 320}), R"({"display_id":7,"max_width":320})"},
      {"window thumbnail", to_params(WindowThumbnailParams{5, std::nullopt}), R"({"window_id":5})"},
      {"app icon", to_params(AppIconParams{"org.example", 64}), R"({"bundle_id":"org.example","size":64})"},
      {"select area", to_params(SelectAreaParams{AspectRatioOption::Ratio4x3, SelectionPurpose::Record, false, true}),
       R"({"aspect_ratio":"4:3","purpose":"record","live":false,"magnifier":true})"},
      {"scroll capture", to_params(StartScrollCaptureParams{CaptureSource::window(9), true}),
       R"({"source":{"type":"window","window_id":9},"show_cursor":true})"},
      {"finish scroll capture", to_params(FinishScrollCaptureParams{"/tmp/s.jpg", ImageFormat::Jpeg}),
       R"({"output_path":"/tmp/s.jpg","format":"jpeg"})"},
      {"capture preview", to_params(ShowCapturePreviewParams{"/tmp/a.png", "Saved", std::nullopt}),
       R"({"path":"/tmp/a.png","caption":"Saved"})"},
      {"pin image", to_params(PinImageParams{"/tmp/a.png", 0.5}), R"({"path":"/tmp/a.png","scale":0.5})"},
      {"toolbar", to_params(UpdateToolbarParams{ToolbarRecordingState::Paused, true, false, std::nullopt}),
       R"({"state":"paused","microphone_enabled":true,"camera_enabled":false})"},
      {"save as", to_params(SaveFileAsParams{"/tmp/a.png", "a copy.png"}),
       R"({"path":"/tmp/a.png","suggested_name":"a copy.png"})"},
      {"copy image", to_params(CopyImageParams{"/tmp/a.png", true}), R"({"path":"/tmp/a.png","include_file_url":true})"},
      {"read text", to_params(ReadTextParams{"/tmp/a.png", std::vector<std::string>{"en-US", "de-DE"}}),
       R"({"path":"/tmp/a.png","languages":["en-US","de-DE"]})"},
      {"screenshot", to_params(TakeScreenshotParams{CaptureSource::camera(std::nullopt), "/tmp/a.heic", ImageFormat::Heic,
                                                    std::nullopt, true}),
       R"({"source":{"type":"camera"},"output_path":"/tmp/a.heic","format":"heic","live":true})"},
      {"full export", to_params(exported),
       R"({"job_id":"job-1","input_path":"/tmp/in.mp4","output_path":"/tmp/out.gif","container":"mov","preset":"gif",
           "target":{"video_kbps":900},"camera_track":{"screen_path":"/tmp/s.mp4","camera_path":"/tmp/c.mp4"},
           "cursor_track_path":"/tmp/cursor.json","trim_start_seconds":1.5,"trim_end_seconds":4.0,"mute":true,
           "edits":{"speed":1},"gif_fps":15,"gif_max_width":480})"},
      // The trims and the mute switch are always there: no trim is null, no switch is false.
      {"bare export", to_params(bareExport),
       R"({"job_id":"job-2","input_path":"/tmp/in.mp4","output_path":"/tmp/out.mp4","container":"mp4",
           "preset":"passthrough","trim_start_seconds":null,"trim_end_seconds":null,"mute":false})"},
      {"path", path_params("/tmp/a b.mp4"), R"({"path":"/tmp/a b.mp4"})"},
      {"job", job_params("job-3"), R"({"job_id":"job-3"})"},
      {"png", png_params("iVBO"), R"({"png_base64":"iVBO"})"},
      {"text", text_params("hello"), R"({"text":"hello"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares texts because nlohmann's == treats 2 and 2.0 as equal, which would hide a changed
    // number type. Parsing the expected text first drops its line breaks and sorts its keys, so it
    // can be laid out for reading.
    EXPECT_EQ(c.written.dump(), json::parse(c.expected).dump());
  }
}

TEST(NativeRequests, AbsentMembersAreLeftOut) {
  // With nothing set the result must be an empty object, not null, as the native side is sent an
  // object of parameters.
  EXPECT_EQ(to_params(SelectAreaParams{}), json::object());
  EXPECT_EQ(to_params(CaptureSource::camera(std::nullopt)), (json{{"type", "camera"}}));
  StartCaptureParams bare;
  // Even a record with no member filled in can be written: to_params does not check for required
  // values, so the caller has to supply them.
  const auto written = to_params(bare);
  // The optional keys of a capture. An absent one must be missing altogether, not null, because
  // the native decoder has a refusal of its own for null values.
  for (const char* key : {"cursor_track_path", "keystroke_track_path", "camera_track", "hide_menu_bar", "cursor",
                          "toolbar", "camera", "effects"}) {
    EXPECT_FALSE(written.contains(key)) << key;
  }
}

}  // namespace
}  // namespace kovane::native
