// A video capture device recorded through the native layer's own methods, as the host drives it:
// no machine the tests run on has one, so a scripted loopback node stands in for the kernel's
// (the V4L2 calls are the real code's) while listing, permission, start, pictures and stop are
// the program's.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "capture/ScreenDeviceDiscovery.h"
#include "native/invoke_support.h"
#include "native/media_fixtures.h"
#include "native/media_probe.h"
#include "native/platform/v4l2/scripted_device.h"
#include "platform/v4l2/DeviceIo.h"

namespace kovane::native {
namespace {

using nlohmann::json;
using testing::ScriptedDevice;

class DeviceRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedDevice::Node camera{"/dev/video0", "Integrated Camera", "usb-0000:00:14.0-5"};
    ScriptedDevice::Node loopback{"/dev/video2", "Dummy video device (0x0000)", "platform:v4l2loopback-000"};
    loopback.driver = "v4l2 loopback";
    loopback.maxWidth = 640;
    loopback.maxHeight = 480;
    io.devices = {camera, loopback};
    v4l2::replaceSystemDeviceIo(&io);
  }
  void TearDown() override { v4l2::replaceSystemDeviceIo(nullptr); }

  static json call(const char* method, const json& params = json::object()) {
    return json::parse(testing::invoke(method, params));
  }
  // A recording of the device at its own 640x480, without sound.
  static json startOf(const std::string& device, const std::filesystem::path& output) {
    return {{"session_id", "device"},
            {"output_path", output.string()},
            {"container", "mp4"},
            {"source", {{"type", "device"}, {"device_id", device}}},
            {"video", {{"width", 640}, {"height", 480}, {"fps", 30}, {"codec", "h264"}, {"bitrate", 2'000'000}}},
            {"audio", {{"system_audio", false}, {"microphone", false}}}};
  }

  ScriptedDevice io;
  testing::ScratchDir dir;
};

TEST_F(DeviceRecording, ALoopbackIsListedAndRecordedAndTheCameraIsNot) {
  const auto listed = call("enumerate_screen_devices");
  ASSERT_TRUE(listed["ok"]) << listed;
  EXPECT_EQ(listed["result"]["status"], "ready");
  ASSERT_EQ(listed["result"]["devices"].size(), 1u) << listed;
  const auto& device = listed["result"]["devices"][0];
  EXPECT_EQ(device["id"], "platform:v4l2loopback-000");
  EXPECT_EQ(device["name"], "Dummy video device (0x0000)");
  EXPECT_EQ(device["width"], 640);
  EXPECT_EQ(device["height"], 480);
  const auto node = screenDeviceNode("platform:v4l2loopback-000");
  ASSERT_TRUE(node);
  EXPECT_EQ(node->path, "/dev/video2");
  EXPECT_FALSE(screenDeviceNode("usb-0000:00:14.0-5")) << "a camera is not a device";

  const auto cameras = call("enumerate_cameras");
  ASSERT_EQ(cameras["result"].size(), 1u) << cameras;
  EXPECT_EQ(cameras["result"][0]["name"], "Integrated Camera");

  // Three seconds of pictures at the device's pace.
  io.pace = std::chrono::milliseconds(33);
  io.script.assign(90, ScriptedDevice::Event::picture);
  const auto output = dir.path() / "device.mp4";
  const auto started = call("start_capture", startOf("platform:v4l2loopback-000", output));
  ASSERT_TRUE(started["ok"]) << started;
  // The script's own length bounds the wait: its last picture is taken, then the recording stops.
  while (!io.scriptDone()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto stopped = call("stop_capture");
  ASSERT_TRUE(stopped["ok"]) << stopped;
  EXPECT_GT(stopped["result"]["frames_written"].get<int>(), 30);
  EXPECT_FALSE(stopped["result"]["has_system_audio"]);

  const auto probe = testing::probeMedia(output.string());
  ASSERT_FALSE(probe.is_null());
  EXPECT_EQ(probe["streams"][0]["width"], 640);
  EXPECT_EQ(probe["streams"][0]["height"], 480);
  EXPECT_GT(testing::probedDuration(probe), 1.0);
}

TEST_F(DeviceRecording, TheDefaultCameraIsACameraEvenWhenADeviceComesFirst) {
  // In name order, the loopback's node now comes first.
  std::swap(io.devices[0], io.devices[1]);
  io.devices[0].path = "/dev/video0";
  io.devices[1].path = "/dev/video1";
  io.script.assign(10, ScriptedDevice::Event::picture);
  const auto preview = call("camera_preview_frame", {{"mirror", false}, {"max_width", 64}});
  ASSERT_TRUE(preview["ok"]) << preview;
  call("stop_camera_preview");
  EXPECT_EQ(io.streamed(), std::vector<std::string>{"/dev/video1"});
}

TEST_F(DeviceRecording, ADeviceThatIsGoneIsRefusedAndLeavesNoFile) {
  const auto output = dir.path() / "gone.mp4";
  const auto started = call("start_capture", startOf("platform:v4l2loopback-009", output));
  ASSERT_FALSE(started["ok"]) << started;
  EXPECT_EQ(started["error"]["code"], "CameraInitializationFailed");
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace kovane::native
