// The camera methods on the synthetic camera, through the native driver on the private X server:
// the list, the preview's size, colour and idle closing, and the bubble's place, shape and picture.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "capture/SyntheticCamera.h"
#include "native/capture/driver_process.h"
#include "native/child_process.h"
#include "platform/image/ImageCodec.h"
#include "support/pace.h"

namespace kovane::native {
namespace {

using testing::DriverProcess;
using testing::shell;

// Checks the synthetic camera at three depths: its option text is parsed, its stream is run
// directly through a CameraFeed, and a driver process serves it by name through preview, capture
// and bubble calls. The driver tests choose the camera with KOVANE_FAKE_CAMERA in the command
// given to DriverProcess, then compare replies with what can be seen from outside. An open feed
// shows as a thread name under /proc, a preview as decoded JPEG pixels, and the bubble as an X
// window with a screen pixel at its centre.
TEST(SyntheticCamera, ReadsItsOptions) {
  struct Case {
    const char* text;
    bool valid;
    // Expected values when the text leaves an option out, so a row spells out fields only up to
    // the last one it changes. Refused texts need none of them.
    int width = 1280, height = 720, fps = 30;
    bool stall = false;
    std::optional<double> loseAfter, resizeAfter;
  };
  const Case cases[] = {
      {"solid:#00ff00", true},
      {"solid:#102030,size=640x480,fps=15", true, 640, 480, 15},
      {"solid:#ffffff,stall", true, 1280, 720, 30, true},
      {"solid:#ffffff,lose_after=2.5", true, 1280, 720, 30, false, 2.5},
      {"solid:#ffffff,resize_after=1:1281x721", true, 1280, 720, 30, false, std::nullopt, 1.0},
      {"solid:00ff00", false},
      {"solid:#00ff0", false},
      {"solid:#00ff00,size=0x10", false},
      {"solid:#00ff00,size=5000x5000", false},
      {"solid:#00ff00,fps=0", false},
      {"solid:#00ff00,lose_after=-1", false},
      {"solid:#00ff00,resize_after=1", false},
      {"solid:#00ff00,sparkle", false},
      {"noise", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto options = parseSyntheticCamera(c.text);
    // Must stop the test on a mismatch: the reads below dereference the options, and only a
    // refused text that was expected to be refused may be skipped.
    ASSERT_EQ(options.has_value(), c.valid);
    if (!options) continue;
    EXPECT_EQ(options->width, c.width);
    EXPECT_EQ(options->height, c.height);
    EXPECT_EQ(options->fps, c.fps);
    EXPECT_EQ(options->stall, c.stall);
    EXPECT_EQ(options->loseAfter, c.loseAfter);
    EXPECT_EQ(options->resizeAfter, c.resizeAfter);
  }
  // Three different channel values, so swapped channels or digits read in the wrong base would
  // show.
  const auto colour = parseSyntheticCamera("solid:#102030");
  EXPECT_EQ(std::tuple(colour->red, colour->green, colour->blue), std::tuple(0x10, 0x20, 0x30));
}

// At 50 fps a picture is due every 20 ms, so about ten fall before the resize at 0.2 s and about
// fifteen between it and the loss at 0.5 s.
TEST(SyntheticCamera, SendsItsPicturesThenResizesAndIsLost) {
  SyntheticCameraOptions options;
  options.green = 255;
  options.width = 64, options.height = 32, options.fps = 50;
  options.resizeAfter = 0.2, options.resizedWidth = 33, options.resizedHeight = 17;
  options.loseAfter = 0.5;
  auto feed = CameraFeed::over(makeSyntheticStream(options));
  std::mutex lock;
  std::vector<std::pair<int, int>> sizes;
  // Set before start so that the first size cannot be missed. Only a change of size is noted, so a
  // run of 64x32 pictures leaves one entry; the lock keeps the handler's writes apart from the
  // test's read at the end.
  feed->setFrameHandler([&](const RawPicture& p, double) {
    std::lock_guard guard(lock);
    if (sizes.empty() || sizes.back() != std::pair(p.width, p.height)) sizes.emplace_back(p.width, p.height);
  });
  ASSERT_TRUE(feed->start(1));
  const auto first = feed->latestFrame(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->bytes[1], 255) << "green";
  // The result of the wait is not looked at; the two expectations after it decide. 800 ms leaves
  // 300 ms beyond the planned loss.
  kovane::testing::wait_until([&] { return !feed->connected(); }, std::chrono::milliseconds(800));
  EXPECT_EQ(feed->lostReason(), "disconnected");
  EXPECT_FALSE(feed->connected());
  std::lock_guard guard(lock);
  // Compares the whole list, so an extra size, or a return to the first one after the resize,
  // fails too.
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{64, 32}, {33, 17}}));
}

// Whether the driver has the synthetic camera's thread, that is, an open camera feed.
bool cameraOpen(pid_t pid) {
  // Linux keeps at most 15 characters of a thread's name, and this one has 13, so it can be
  // matched whole. Errors are hidden because a thread may end between the listing and the read.
  const auto names = shell("cat /proc/" + std::to_string(pid) + "/task/*/comm 2>/dev/null");
  return names.find("synthetic-cam") != std::string::npos;
}

// The thread id of the synthetic camera's open feed, empty without one.
std::string cameraThread(pid_t pid) {
  return shell("grep -l '^synthetic-cam$' /proc/" + std::to_string(pid) + "/task/*/comm 2>/dev/null | head -1");
}

std::string base64Decoded(const std::string& text) {
  // Base64 text contains no quote character, so it can stand between single quotes in the shell
  // command.
  return shell("echo '" + text + "' | base64 -d");
}

TEST(CameraServices, ListAndPreviewTheSyntheticCamera) {
  DriverProcess driver("export KOVANE_FAKE_CAMERA='solid:#00ff00'");
  const auto cameras = driver.call("enumerate_cameras");
  ASSERT_TRUE(cameras["ok"]) << cameras.dump();
  EXPECT_EQ(cameras["result"],
            nlohmann::json::parse(R"([{"id":"synthetic-0","name":"Synthetic camera","model":"synthetic",
                                       "is_default":true,"kind":"external"}])"));

  struct Case {
    nlohmann::json params;
    int width, height;
  };
  // The height follows the 1280x720 source: 640 wide gives 720 * 640 / 1280 = 360. A limit of 1920
  // does not enlarge the picture, and -5 is raised to a width of 64, which gives 36 rows, instead
  // of being refused.
  const Case cases[] = {
      {{{"mirror", false}, {"max_width", 640}}, 640, 360},
      {{{"camera_id", "synthetic-0"}, {"mirror", true}, {"max_width", 1920}}, 1280, 720},
      {{{"mirror", false}, {"max_width", -5}}, 64, 36},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.dump());
    const auto reply = driver.call("camera_preview_frame", c.params);
    ASSERT_TRUE(reply["ok"]) << reply.dump();
    EXPECT_EQ(reply["result"]["width"], c.width);
    EXPECT_EQ(reply["result"]["height"], c.height);
    const auto jpeg = base64Decoded(reply["result"]["jpeg_base64"]);
    auto picture = image::decodeImageBytes({reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()});
    ASSERT_TRUE(picture);
    // The index below is worked out from the expected width, so a picture of another width must
    // end the test first.
    ASSERT_EQ(picture->width, c.width);
    // Three bytes a pixel, row by row: for 640x360 the centre is pixel 180 * 640 + 320 = 115520,
    // which starts at byte 346560.
    const auto* centre = &picture->pixels[(static_cast<std::size_t>(c.height / 2) * c.width + c.width / 2) * 3];
    // Ranges instead of exact values, since JPEG does not keep colours exactly.
    EXPECT_LT(centre[0], 40);
    EXPECT_GT(centre[1], 215);
    EXPECT_LT(centre[2], 40);
  }
  // An id that is not in the list is an error; the preview does not fall back to the default
  // camera.
  const auto unknown =
      driver.call("camera_preview_frame", {{"camera_id", "usb-9"}, {"mirror", false}, {"max_width", 64}});
  EXPECT_EQ(unknown["error"]["message"], "The selected camera is not available");

  // Without requests the preview closes itself 3 to 4 s later; stop closes it at once.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(driver.call("camera_preview_frame", {{"mirror", false}, {"max_width", 64}})["ok"]);
  EXPECT_TRUE(cameraOpen(driver.pid()));
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  // Still open two seconds on, unless a busy machine kept this thread asleep past three.
  const bool openAfterTwo = cameraOpen(driver.pid());
  if (std::chrono::steady_clock::now() - asked < std::chrono::seconds(3)) EXPECT_TRUE(openAfterTwo);
  // With the 2 s already slept this waits until about 4.6 s, a little past the latest closing time
  // of 4 s.
  EXPECT_TRUE(kovane::testing::wait_until([&] { return !cameraOpen(driver.pid()); }, std::chrono::milliseconds(2600),
                                          std::chrono::milliseconds(100)));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
  ASSERT_TRUE(driver.call("camera_preview_frame", {{"mirror", false}, {"max_width", 64}})["ok"]);
  EXPECT_TRUE(cameraOpen(driver.pid()));
  EXPECT_EQ(driver.call("stop_camera_preview"), nlohmann::json::parse(R"({"ok":true,"result":null})"));
  // Looked at once, without waiting: the camera's thread has to be gone by the time the stop call
  // is answered.
  EXPECT_FALSE(cameraOpen(driver.pid()));
  // Stopping with no preview open is a success, so a caller need not know whether the idle closing
  // came first.
  EXPECT_TRUE(driver.call("stop_camera_preview")["ok"]);
}

// No camera at all is not a refused camera: nothing is denied, and what would open one says that
// it is not there.
TEST(CameraServices, WithoutACameraNothingIsRefused) {
  // A real video node could be listed and opened as a camera, and the errors expected below would
  // not come.
  for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
    if (entry.path().filename().string().starts_with("video")) GTEST_SKIP() << "this machine has a video node";
  }
  // Unset, because the driver's shell could otherwise inherit the variable from the environment of
  // the test run.
  DriverProcess driver("unset KOVANE_FAKE_CAMERA");
  const auto permissions = driver.call("check_permissions");
  EXPECT_EQ(permissions["result"]["camera"], "granted") << permissions;
  const auto preview = driver.call("camera_preview_frame", {{"mirror", false}, {"max_width", 64}});
  EXPECT_EQ(preview["error"]["code"], "CameraInitializationFailed") << preview;
  EXPECT_EQ(preview["error"]["message"], "The selected camera is not available");
  // The process id in the name keeps test runs at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("kovane-nocamera-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto started =
      driver.call("start_capture",
                  {{"session_id", "camera"},
                   {"output_path", (dir / "camera.mp4").string()},
                   {"container", "mp4"},
                   {"source", {{"type", "camera"}}},
                   {"video", {{"width", 640}, {"height", 360}, {"fps", 30}, {"codec", "h264"}, {"bitrate", 2'000'000}}},
                   {"audio", {{"system_audio", false}, {"microphone", false}}}});
  EXPECT_EQ(started["error"]["code"], "CameraInitializationFailed") << started;
  EXPECT_EQ(started["error"]["message"], "The selected camera is not available");
  // The refused start must not leave an empty or partial output file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "camera.mp4"));
  std::filesystem::remove_all(dir);
}

// The bubble's window: its geometry and the colour at its centre.
struct Bubble {
  int x = 0, y = 0, width = 0, height = 0;
  // The whole line ImageMagick prints for the pixel, not just the colour, so tests search it for
  // the hex value.
  std::string centre;
};
std::optional<Bubble> findBubble() {
  const auto id = shell("xdotool search --name '^Webcam preview$' 2>/dev/null | head -1");
  if (id.empty()) return std::nullopt;
  // stoul reads the leading digits and drops a line end after them, which would otherwise cut the
  // next shell command in two.
  const auto window = std::to_string(std::stoul(id));
  const auto info = shell("xwininfo -id " + window);
  std::smatch m;
  Bubble b;
  // Gives -1 for a field that is missing, as when the window closes between the search and this
  // query. The sign is allowed because a window can lie left of or above the screen.
  auto field = [&](const char* name) {
    return std::regex_search(info, m, std::regex(std::string(name) + R"(:\s+(-?\d+))")) ? std::stoi(m[1]) : -1;
  };
  b.x = field("Absolute upper-left X");
  b.y = field("Absolute upper-left Y");
  b.width = field("Width");
  b.height = field("Height");
  // Reads the root window, so this is what the screen shows there, including anything that covers
  // the bubble. For a bubble of 180x180 at 1716,876 the pixel is 1806,966. The last line is taken
  // because a header comes before it.
  b.centre = shell("import -window root -crop 1x1+" + std::to_string(b.x + b.width / 2) + "+" +
                   std::to_string(b.y + b.height / 2) + " -depth 8 txt:- | tail -1");
  return b;
}

// Returns the last sighting even when it never became ready, and nothing if the last look found no
// window. A caller must therefore still check the property it waited for.
std::optional<Bubble> waitForBubble(std::function<bool(const Bubble&)> ready) {
  std::optional<Bubble> found;
  kovane::testing::wait_until(
      [&] {
        found = findBubble();
        return found && ready(*found);
      },
      std::chrono::seconds(5), std::chrono::milliseconds(100));
  return found;
}

TEST(CameraServices, TheBubbleShowsTheCameraInItsShape) {
  shell("xdotool mousemove 100 100");
  DriverProcess driver("export KOVANE_FAKE_CAMERA='solid:#00ff00'");
  const auto settings = [](const char* shape) {
    return nlohmann::json{{"mirror", false}, {"position", "bottom_right"}, {"shape", shape}, {"size", "medium"}};
  };
  ASSERT_TRUE(driver.call("update_camera_bubble", {{"visible", true}, {"camera", settings("circle")}})["ok"]);
  // Waits for the colour and not just the window, which may be there before the first camera
  // picture is drawn.
  auto bubble = waitForBubble([](const Bubble& b) { return b.centre.find("#00FF00") != std::string::npos; });
  ASSERT_TRUE(bubble);
  // 24 points in from the bottom-right corner of the 1920x1080 screen.
  EXPECT_EQ(bubble->width, 180);
  EXPECT_EQ(bubble->height, 180);
  // 1716 across, and 876 down on the next line.
  EXPECT_EQ(bubble->x, 1920 - 180 - 24);
  EXPECT_EQ(bubble->y, 1080 - 180 - 24);
  EXPECT_NE(bubble->centre.find("#00FF00"), std::string::npos) << bubble->centre;
  EXPECT_TRUE(cameraOpen(driver.pid()));

  // Another shape: wider, same place.
  ASSERT_TRUE(
      driver.call("update_camera_bubble", {{"visible", true}, {"camera", settings("rounded_rectangle")}})["ok"]);
  // The circle's window may still be found just after the call, so the new width is what tells the
  // two shapes apart.
  bubble = waitForBubble([](const Bubble& b) { return b.width == 240; });
  ASSERT_TRUE(bubble);
  EXPECT_EQ(bubble->height, 180);
  // The left edge stays at 1716; placing the 240 wide bubble afresh from the right would give
  // 1656.
  EXPECT_EQ(bubble->x, 1920 - 180 - 24);

  // Without a camera chosen the bubble goes, and so does its feed.
  ASSERT_TRUE(driver.call("update_camera_bubble", {{"visible", true}})["ok"]);
  kovane::testing::wait_until([&] { return !findBubble(); }, std::chrono::seconds(3), std::chrono::milliseconds(100));
  EXPECT_FALSE(findBubble());
  EXPECT_FALSE(cameraOpen(driver.pid()));
}

}  // namespace
}  // namespace kovane::native
