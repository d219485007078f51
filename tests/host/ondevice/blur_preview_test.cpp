/*
 * Checks the command that returns one camera frame with its background blurred, as a data URL in
 * JSON text. The fixture turns the feature on, scripts the native layer's reply and adds one
 * recording with a separate camera track and one without. The tests then look at what reaches the
 * native layer, which refusal comes first and how native replies are turned into answers. The last
 * test replaces the scripted layer with the real one and uses generated videos.
 */
#include <cstdlib>
#include <fstream>

#include "host/commands/analysis_commands.h"
#include "platform/native/invoker.h"

namespace kovane::ondevice {
namespace {

using nlohmann::json;

class BlurPreview : public commands::testing::AnalysisCommands {
 protected:
  // Runs after the member initialisers, so `screen` and `camera` already hold their paths. Both
  // files must exist, because a track with either one missing is refused; their content doesn't
  // matter while the native layer is scripted.
  BlurPreview() {
    t.native->answer("camera_blur_frame", json{{"png_base64", "iVBORw0K"}, {"width", 640}, {"height", 360}});
    t.edit_settings([](settings::Settings& s) { s.on_device.background_blur = true; });
    std::ofstream(screen) << "screen";
    std::ofstream(camera) << "camera";
    add_recording("cam", "camera_track = '" + track(screen, camera) + "'");
    add_recording("burned");
  }
  static std::string track(const std::filesystem::path& screen_path, const std::filesystem::path& camera_path) {
    return json{{"screen_path", screen_path.string()},
                {"camera_path", camera_path.string()},
                {"width", 1280},
                {"height", 720},
                {"mirror", false},
                {"position", "bottom_right"},
                {"shape", "circle"},
                {"size", "medium"},
                {"hidden", json::array()}}
        .dump();
  }
  // Returns the raw JSON text of the answer, which is why a successful URL is compared with its
  // quotes.
  std::string preview(const std::string& id, double at, json blur) {
    return invoke("preview_camera_blur", {{"recording_id", id}, {"at_seconds", at}, {"blur", std::move(blur)}});
  }
  std::filesystem::path screen = t.tree / "screen.mp4";
  std::filesystem::path camera = t.tree / "camera.mp4";
};

TEST_F(BlurPreview, TheNativeFrameComesBackAsADataUrl) {
  EXPECT_EQ(preview("cam", 2.5, {{"strength", 0.5}}), R"("data:image/png;base64,iVBORw0K")");
  ASSERT_EQ(t.native->calls_of("camera_blur_frame").size(), 1u);
  // The request left out `quality`, and "balanced" was filled in before the call.
  EXPECT_EQ(t.native->calls_of("camera_blur_frame")[0].params,
            (json{{"camera_path", camera.string()},
                  {"at_seconds", 2.5},
                  {"blur", {{"strength", 0.5}, {"quality", "balanced"}}},
                  {"max_width", 640}}));
  struct Case {
    double at;
    json blur;
  };
  // A blur may also come as an array, strength first and then quality, and the quality may be an
  // object with a null value. -0.0 passes as a time because it is not below zero.
  for (const auto& c : {Case{0, {{"strength", 0.05}, {"quality", "accurate"}}}, Case{-0.0, {1.0}},
                        Case{99999, {0.3, {{"accurate", nullptr}}}}}) {
    SCOPED_TRACE(c.blur.dump());
    EXPECT_TRUE(preview("cam", c.at, c.blur).starts_with("\"data:image/png;base64,"));
  }
  // The latest call is the array case, so this shows that its object form was read as "accurate".
  EXPECT_EQ(t.native->calls_of("camera_blur_frame").back().params["blur"]["quality"], "accurate");
}

TEST_F(BlurPreview, RefusalsComeInTheirOrder) {
  const std::string not_separate = error("InvalidRequest",
                                         "This recording's camera isn't a separate track, so its background can't be "
                                         "blurred. A camera burned into the recording is never processed.");
  add_recording("no-camera-file", "camera_track = '" + track(screen, t.tree / "gone.mp4") + "'");
  add_recording("no-screen-file", "camera_track = '" + track(t.tree / "gone.mp4", camera) + "'");
  struct Case {
    std::string id;
    double at;
    json blur;
    std::string answer;
  };
  // The row with time -0.5 and strength 0.04 is wrong twice and gets the playhead message, so the
  // time is checked before the strength. The last two rows fail while the arguments are being
  // read, and their answer is a bare string instead of an error object.
  const Case cases[] = {
      {"not/valid", 1, {{"strength", 0.5}}, error("InvalidRequest", "Invalid identifier.")},
      {"nobody", 1, {{"strength", 0.5}}, error("NotFound", "The item could not be found.")},
      {"burned", 1, {{"strength", 0.5}}, not_separate},
      {"no-camera-file", 1, {{"strength", 0.5}}, not_separate},
      {"no-screen-file", 1, {{"strength", 0.5}}, not_separate},
      {"cam", -0.5, {{"strength", 0.04}}, error("InvalidRequest", "Move the playhead inside the recording.")},
      {"cam", 1, {{"strength", 0.04}}, error("InvalidRequest", "The background blur must be between 0% and 100%.")},
      {"cam", 1, {{"strength", 1.01}}, error("InvalidRequest", "The background blur must be between 0% and 100%.")},
      {"cam",
       1,
       {{"quality", "balanced"}},
       R"("invalid args `blur` for command `preview_camera_blur`: missing field `strength`")"},
      {"cam",
       1,
       {0.5, "balanced", 3},
       R"("invalid args `blur` for command `preview_camera_blur`: invalid length 3, expected fewer elements in array")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id + " " + c.blur.dump());
    EXPECT_EQ(preview(c.id, c.at, c.blur), c.answer);
  }
  // Every refusal above must happen before the native layer is asked for a frame.
  EXPECT_TRUE(t.native->calls_of("camera_blur_frame").empty());

  t.edit_settings([](settings::Settings& s) { s.on_device.background_blur = false; });
  const std::string off = error("InvalidState",
                                "Background blur is off. Turn it on in Settings \u203a Privacy \u203a On-device "
                                "features \u2014 it runs on this computer only.");
  // The switch is checked before the camera track, since "burned" now gets this answer instead of
  // the one about a separate track. A malformed identifier still comes first, as the next check
  // shows.
  EXPECT_EQ(preview("burned", 1, {{"strength", 0.5}}), off);
  EXPECT_EQ(preview("bad/id", 1, {{"strength", 0.5}}), error("InvalidRequest", "Invalid identifier."));
}

// Each `answer` call replaces the previous reply. A native error keeps its code and message, an
// array is read by position so its first element is the image, and an object without `png_base64`
// becomes an Internal error.
TEST_F(BlurPreview, NativeFailuresPassOnAndOtherShapesAreRefused) {
  t.native->answer(
      "camera_blur_frame",
      std::unexpected(AppError::make(AppErrorCode::NotSupported, "The camera is not available in this build yet.")));
  EXPECT_EQ(preview("cam", 1, {{"strength", 0.5}}),
            error("NotSupported", "The camera is not available in this build yet."));
  t.native->answer("camera_blur_frame", json::array({"iVBO"}));
  EXPECT_EQ(preview("cam", 1, {{"strength", 0.5}}), R"("data:image/png;base64,iVBO")");
  t.native->answer("camera_blur_frame", json{{"png", "x"}});
  EXPECT_EQ(preview("cam", 1, {{"strength", 0.5}}),
            error("Internal", "The native capture layer returned unexpected data."));
}

}  // namespace
}  // namespace kovane::ondevice

namespace kovane::ondevice {
namespace {

TEST_F(BlurPreview, ARealCameraFrameIsDrawnBlurred) {
  // From here the command reaches the real native layer, and replies scripted on `t.native` no
  // longer count.
  t.core->native = std::make_shared<native::NativeLayer>();
  for (const auto& file : {screen, camera}) {
    // Needs `ffmpeg` with libx264 on the machine. `-y` overwrites the fixture's text files with
    // one second of video at 10 frames per second, so the time 0.5 used below falls inside it.
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=320x240:r=10:d=1 "
        "-c:v libx264 -preset ultrafast " +
        file.string();
    ASSERT_EQ(std::system(make.c_str()), 0);
  }
  const json frame = json::parse(preview("cam", 0.5, {{"strength", 0.5}}));
  // A refusal would be an object, and `get<std::string>()` would throw on it, so the test stops
  // here and prints the answer.
  ASSERT_TRUE(frame.is_string()) << frame.dump();
  // This prefix is longer than the fixture's scripted image, so that reply could not pass. Only 80
  // characters are printed on failure, since a whole frame would flood the log.
  EXPECT_TRUE(frame.get<std::string>().starts_with("data:image/png;base64,iVBORw0KGgo")) << frame.dump().substr(0, 80);
}

}  // namespace
}  // namespace kovane::ondevice
