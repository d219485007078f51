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
  if (reply || reply.error().code != AppErrorCode::InvalidRequest) return;
  for (const char* decoding :
       {"Invalid type for", "Null value for", "Missing parameter", "Invalid value for", "Invalid params"}) {
    EXPECT_FALSE(reply.error().message.starts_with(decoding)) << reply.error().message;
  }
}

TEST(NativeRequests, EveryWrittenRecordDecodesOnTheNativeSide) {
  withoutDisplay();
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
  capture.camera = json{{"mirror", true}, {"position", "top_left"}, {"shape", "square"}, {"size", "large"}};
  capture.effects = json{{"cursor_highlight", true}, {"click_effects", false}, {"magnifier", false},
                         {"magnifier_zoom", 2},      {"keystrokes", true},     {"keystrokes_all_keys", false}};

  ExportVideoParams exported;
  exported.job_id = "job-1";
  exported.input_path = "/tmp/in.mp4";
  exported.output_path = "/tmp/out.gif";
  exported.preset = ExportPreset::Gif;
  exported.target = json{{"video_kbps", 900}, {"audio_kbps", 96}, {"max_height", 720}, {"clamped", false}};
  exported.edits = json{{"cuts", json::array()}, {"speed", 1}, {"volume", 1}, {"titles", json::array()}};
  exported.gif_fps = 15;

  struct Case {
    const char* method;
    json params;
  };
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
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
    auto reply = layer.invoke(c.method, c.params);
    expectDecoded(reply);
  }

  // The update_toolbar reply is null at once, so its decoding shows in the reply itself.
  auto toolbar = layer.invoke("update_toolbar",
                              to_params(UpdateToolbarParams{ToolbarRecordingState::Paused, true, std::nullopt, false}));
  ASSERT_TRUE(toolbar) << toolbar.error().message;
  EXPECT_TRUE(toolbar->is_null());
  auto cancel = layer.invoke("cancel_export", job_params("job-1"));
  ASSERT_TRUE(cancel);
}

// The wire texts of every value of an enumeration with `count` values, in declaration order.
template <class E>
std::vector<std::string> texts_of(int count, std::string_view (*text)(E)) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.emplace_back(text(static_cast<E>(i)));
  return out;
}

TEST(NativeRequests, EveryEnumerationValueIsWrittenAsListedAndReadByTheNativeSide) {
  withoutDisplay();
  using Texts = std::vector<std::string>;
  const auto containers = texts_of<ContainerFormat>(2, wire_text);
  const auto codecs = texts_of<VideoCodec>(3, wire_text);
  const auto formats = texts_of<ImageFormat>(3, wire_text);
  const auto presets = texts_of<ExportPreset>(8, wire_text);
  const auto ratios = texts_of<AspectRatioOption>(5, wire_text);
  const auto purposes = texts_of<SelectionPurpose>(2, wire_text);
  const auto states = texts_of<ToolbarRecordingState>(2, wire_text);
  const auto kinds = texts_of<PermissionKind>(4, permission_kind_text);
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
  const json capture = {{"session_id", "s"},
                        {"output_path", "/tmp/x.mp4"},
                        {"container", "mp4"},
                        {"source", {{"type", "display"}, {"display_id", 1}}},
                        {"audio", {{"system_audio", false}, {"microphone", false}}}};
  std::vector<std::pair<std::string, json>> requests;
  for (const auto& c : containers) {
    json p = capture;
    p["container"] = c;
    p["video"] = video;
    p["video"]["codec"] = "h264";
    requests.emplace_back("start_capture", p);
  }
  for (const auto& c : codecs) {
    json p = capture;
    p["video"] = video;
    p["video"]["codec"] = c;
    requests.emplace_back("start_capture", p);
  }
  for (const auto& f : formats)
    requests.emplace_back("finish_scroll_capture", json{{"output_path", "/tmp/s"}, {"format", f}});
  for (const auto& p : presets) {
    requests.emplace_back("export_video", json{{"job_id", "j"},
                                               {"input_path", "/tmp/in.mp4"},
                                               {"output_path", "/tmp/out"},
                                               {"container", "mp4"},
                                               {"preset", p}});
  }
  for (const auto& r : ratios) requests.emplace_back("select_area", json{{"aspect_ratio", r}});
  for (const auto& p : purposes) requests.emplace_back("select_area", json{{"purpose", p}});
  for (const auto& s : states)
    requests.emplace_back("update_toolbar", json{{"state", s}, {"microphone_enabled", false}});
  for (const auto& k : kinds) requests.emplace_back("request_permission", json{{"kind", k}});

  NativeLayer layer;
  for (const auto& [method, params] : requests) {
    SCOPED_TRACE(method + " " + params.dump());
    auto reply = layer.invoke(method, params);
    expectDecoded(reply);
  }
}

TEST(NativeRequests, AbsentMembersAreLeftOut) {
  EXPECT_EQ(to_params(SelectAreaParams{}), json::object());
  EXPECT_EQ(to_params(CaptureSource::camera(std::nullopt)), (json{{"type", "camera"}}));
  StartCaptureParams bare;
  const auto written = to_params(bare);
  for (const char* key : {"cursor_track_path", "keystroke_track_path", "camera_track", "hide_menu_bar", "cursor",
                          "toolbar", "camera", "effects"}) {
    EXPECT_FALSE(written.contains(key)) << key;
  }
}

}  // namespace
}  // namespace kovane::native
