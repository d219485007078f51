// What the host writes is what the native layer reads: each request record goes through the real
// decoder, which refuses a wrong key, type or value with InvalidRequest before any service runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/native/invoker.h"
#include "platform/native/requests.h"

namespace kovane::native {
namespace {

using nlohmann::json;

TEST(NativeRequests, EveryWrittenRecordDecodesOnTheNativeSide) {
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
      {"copy_image_data_to_clipboard", png_params("iVBORw0KGgo=")},
      {"copy_text_to_clipboard", text_params("hello")},
  };
  NativeLayer layer;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.params.dump());
    auto reply = layer.invoke(c.method, c.params);
    if (!reply) {
      EXPECT_NE(reply.error().code, AppErrorCode::InvalidRequest) << reply.error().message;
    }
  }

  // The update_toolbar reply is null at once, so its decoding shows in the reply itself.
  auto toolbar = layer.invoke("update_toolbar",
                              to_params(UpdateToolbarParams{ToolbarRecordingState::Paused, true, std::nullopt, false}));
  ASSERT_TRUE(toolbar) << toolbar.error().message;
  EXPECT_TRUE(toolbar->is_null());
  auto cancel = layer.invoke("cancel_export", job_params("job-1"));
  ASSERT_TRUE(cancel);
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
