// Video capture devices are recognised, sized and explained from the facts the platform gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/ScreenDeviceDiscovery.h"
#include "native/media_fixtures.h"
#include "native/platform/v4l2/scripted_device.h"
#include "platform/v4l2/CaptureDevices.h"

namespace kovane::native {
namespace {

// The kind comes from the name first and from the shape second. The named rows use sizes whose
// ratio says the opposite: 2556 / 1179 is about 2.17, a phone's shape, and 2732 / 2048 is about
// 1.33, a tablet's.
TEST(ScreenDevices, CandidatesBecomeDevicesOfTheirKind) {
  struct Case {
    const char* name;
    ScreenDeviceCandidate candidate;
    std::optional<ScreenDeviceInfo> device;
  };
  // Without a telling name the longer side over the shorter decides: 1600 / 1200 is 1.33, a
  // tablet, and 1920 / 1080 is 1.78, a phone. One side that isn't positive makes the whole size
  // unknown, so 2048 by -1 takes both sides of the default.
  const Case cases[] = {
      {"a camera is never listed", {"cam", "USB Camera", "uvcvideo", false, 1280, 720, false}, std::nullopt},
      {"ipad in the name is a tablet whatever its size",
       {"d1", "Anna's iPad", "v4l2 loopback", false, 1179, 2556, true},
       ScreenDeviceInfo{"d1", "Anna's iPad", ScreenDeviceKind::tablet, 1179, 2556}},
      {"iphone in the name is a phone whatever its size",
       {"d2", "iPhone mirror", "v4l2 loopback", false, 2048, 2732, true},
       ScreenDeviceInfo{"d2", "iPhone mirror", ScreenDeviceKind::phone, 2048, 2732}},
      {"below ratio 1.6 is a tablet",
       {"d3", "Grabber", "em28xx", false, 1600, 1200, true},
       ScreenDeviceInfo{"d3", "Grabber", ScreenDeviceKind::tablet, 1600, 1200}},
      {"ratio 1.6 and above is a phone",
       {"d4", "HDMI Capture", "uvcvideo", false, 1920, 1080, true},
       ScreenDeviceInfo{"d4", "HDMI Capture", ScreenDeviceKind::phone, 1920, 1080}},
      {"unknown size takes the phone default",
       {"d5", "iPhone loopback", "v4l2 loopback", false, 0, 0, true},
       ScreenDeviceInfo{"d5", "iPhone loopback", ScreenDeviceKind::phone, 1170, 2532}},
      {"unknown size without a name to go by is a tablet (its sides' ratio is 0)",
       {"d7", "Loopback", "v4l2 loopback", false, 0, 0, true},
       ScreenDeviceInfo{"d7", "Loopback", ScreenDeviceKind::tablet, 2048, 2732}},
      {"unknown size takes the tablet default",
       {"d6", "Studio iPad", "v4l2 loopback", false, 2048, -1, true},
       ScreenDeviceInfo{"d6", "Studio iPad", ScreenDeviceKind::tablet, 2048, 2732}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Capture is allowed and no refused device is named, so an empty list can only come from the
    // candidate being turned down, and the status is then notFound.
    const auto list = screenDeviceList(true, {c.candidate}, {}, 0.0);
    if (c.device) {
      ASSERT_EQ(list.devices.size(), 1u);
      EXPECT_EQ(list.devices[0], *c.device);
      EXPECT_EQ(list.status, ScreenDeviceStatus::ready);
      EXPECT_EQ(list.guidance, "");
    } else {
      EXPECT_TRUE(list.devices.empty());
      EXPECT_EQ(list.status, ScreenDeviceStatus::notFound);
    }
  }
}

// Which capture nodes carry another device's picture, from what V4L2 says of them.
TEST(ScreenDevices, CaptureCardsAndLoopbacksAreToldFromCameras) {
  using Node = testing::ScriptedDevice::Node;
  using Input = Node::Input;
  // The rows differ in one kind of evidence at a time: driver, bus, card name or inputs. Any one
  // of them is enough to mark the node as showing another device.
  struct Case {
    const char* name;
    Node node;
    bool another;
  };
  const auto node = [](const char* card, const char* driver, const char* bus, std::vector<Input> inputs) {
    // The braces set path, card and bus; driver and inputs are assigned by name afterwards.
    Node n{"/dev/video0", card, bus};
    n.driver = driver;
    n.inputs = std::move(inputs);
    return n;
  };
  // A default input stands for a plain camera's. In rows that list nothing else, the verdict has
  // to come from the driver, the bus or the name.
  const Input camera{};
  // The composite row puts a camera input first, so the inputs have to be searched past the first
  // one. The grabber row shares the webcam's driver, which is why the name has to count as well.
  const Case cases[] = {
      {"a webcam", node("HD Webcam", "uvcvideo", "usb-0000:00:14.0-2", {camera}), false},
      {"a webcam that lists no inputs", node("HD Webcam", "uvcvideo", "usb-0000:00:14.0-2", {}), false},
      {"a loopback by its driver", node("Dummy video device", "v4l2 loopback", "platform:v4l2loopback-000", {camera}),
       true},
      {"a loopback by its bus", node("OBS Virtual Camera", "other", "platform:v4l2loopback-003", {camera}), true},
      {"a capture card by its driver", node("Hauppauge WinTV", "cx23885", "PCI:0000:03:00.0", {camera}), true},
      {"a grabber with a camera's driver, by its name", node("USB3.0 HD Video Capture", "uvcvideo", "usb-1", {camera}),
       true},
      {"an HDMI input (digital-video timings)",
       node("Receiver", "unknown", "platform:1", {Input{V4L2_INPUT_TYPE_CAMERA, V4L2_IN_CAP_DV_TIMINGS}}), true},
      {"a composite input (analogue standards)",
       node("Box", "unknown", "usb-2", {camera, Input{V4L2_INPUT_TYPE_CAMERA, V4L2_IN_CAP_STD}}), true},
      {"a tuner input", node("TV", "unknown", "usb-3", {Input{V4L2_INPUT_TYPE_TUNER, 0}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScriptedDevice io;
    io.devices = {c.node};
    const auto nodes = v4l2::listCaptureDevices(io);
    // A camera is still listed here; it is only marked as not showing another device. Leaving it
    // out happens later, in screenDeviceList.
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].driver, c.node.driver);
    EXPECT_EQ(nodes[0].showsAnotherDevice, c.another);
  }
}

// A device whose node refuses this user is known by what sysfs tells anyone: its name and driver.
TEST(ScreenDevices, RefusedNodesAreNamedFromSysfs) {
  testing::ScratchDir dir;
  // Lays out the two facts the lookup reads, in the shape sysfs gives them: a name file that ends
  // in a newline, and a device/driver link whose target folder is named after the driver. Calling
  // it again with the same driver is fine, since create_directories accepts a folder that exists
  // and the link belongs to the node's own folder.
  const auto sysfs = [&](const char* node, const char* name, const char* driver) {
    const auto folder = dir.path() / node;
    std::filesystem::create_directories(folder / "device");
    std::filesystem::create_directories(dir.path() / "drivers" / driver);
    std::filesystem::create_directory_symlink(dir.path() / "drivers" / driver, folder / "device" / "driver");
    // The temporary stream closes at the end of the statement, so the name is on disk before
    // anything reads it.
    std::ofstream(folder / "name") << name << "\n";
    return folder.string();
  };
  testing::ScriptedDevice io;
  // The card is a dash on the refused nodes, so the expected names can only have come from the
  // sysfs folder.
  testing::ScriptedDevice::Node grabber{"/dev/video0", "-", "usb-1"};
  grabber.listError = EACCES;
  grabber.sysfs = sysfs("video0", "Game Capture HD", "uvcvideo");
  // Refused like the grabber and with the same driver, but its name is a camera's, so it must not
  // be reported.
  testing::ScriptedDevice::Node webcam{"/dev/video1", "-", "usb-2"};
  webcam.listError = EACCES;
  webcam.sysfs = sysfs("video1", "Integrated Webcam", "uvcvideo");
  testing::ScriptedDevice::Node loopback{"/dev/video2", "-", "platform:v4l2loopback-000"};
  // EPERM counts as a refusal just as EACCES does.
  loopback.listError = EPERM;
  // The driver is spelled without a space here, while the listed nodes in the test above report it
  // with one; both spellings have to be recognised as a loopback.
  loopback.sysfs = sysfs("video2", "Dummy video device (0x0000)", "v4l2loopback");
  testing::ScriptedDevice::Node gone{"/dev/video3", "-", "usb-3"};
  gone.listError = ENODEV;  // not a refusal
  gone.sysfs = sysfs("video3", "HDMI Capture", "uvcvideo");
  testing::ScriptedDevice::Node open{"/dev/video4", "Open Capture", "usb-4"};  // listed, not refused
  io.devices = {grabber, webcam, loopback, gone, open};
  // The names come in the order the devices were listed and without the newline of the name file.
  EXPECT_EQ(v4l2::refusedCaptureDeviceNames(io),
            (std::vector<std::string>{"Game Capture HD", "Dummy video device (0x0000)"}));
}

// With no candidates the answer depends on the permission first, then on whether any refused
// device is named, then on the time passed.
TEST(ScreenDevices, WithoutDevicesTheStatusExplainsWhy) {
  struct Case {
    const char* name;
    bool allowed;
    std::vector<std::string> usb;
    // Seconds since capture was enabled, or no value. They matter once a refused device is named:
    // at 1 s the app is still searching, at 4 s it asks for access. With nothing named, even 10 s
    // stays at notFound.
    std::optional<double> seconds;
    ScreenDeviceStatus status;
    std::string guidance;
  };
  // When several devices are refused, the guidance names the first of them only.
  const Case cases[] = {
      {"not allowed",
       false,
       {},
       std::nullopt,
       ScreenDeviceStatus::unavailable,
       "The system didn't let kovane capture see video capture devices. Quit and reopen the app, then try again."},
      {"nothing on the bus",
       true,
       {},
       10.0,
       ScreenDeviceStatus::notFound,
       "Connect your video capture device to this computer with a cable that carries data, then unlock it."},
      {"refused, just enabled",
       true,
       {"HDMI Capture", "Loopback"},
       1.0,
       ScreenDeviceStatus::searching,
       "Looking for HDMI Capture\u2026"},
      {"refused, grace over",
       true,
       {"Game Capture", "HDMI Capture"},
       4.0,
       ScreenDeviceStatus::needsTrust,
       "Game Capture is connected but not sharing its picture with you. Add your user to the video group (or let it "
       "open the device's file in /dev), then sign out and back in."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = screenDeviceList(c.allowed, {}, c.usb, c.seconds);
    EXPECT_TRUE(list.devices.empty());
    EXPECT_EQ(list.status, c.status);
    EXPECT_EQ(list.guidance, c.guidance);
  }
}

TEST(ScreenDevices, TheMethodAnswersFromThisMachine) {
  // No device screens here: the answer is one of the explanations, never a failure.
  const auto list = enumerateScreenDevices();
  EXPECT_NE(list.status, ScreenDeviceStatus::unavailable);
  // A machine with a capture card attached may list devices, so the guidance is required only when
  // the list is empty.
  if (list.devices.empty()) {
    EXPECT_FALSE(list.guidance.empty());
  }
}

}  // namespace
}  // namespace kovane::native
