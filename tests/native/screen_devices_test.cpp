// Device screens are recognised, sized and explained from the facts the platform gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ScreenDeviceDiscovery.h"
#include "platform/usb/UsbProductNames.h"

namespace kovane::native {
namespace {

TEST(ScreenDevices, CandidatesBecomeDevicesOfTheirKind) {
  struct Case {
    const char* name;
    ScreenDeviceCandidate candidate;
    std::optional<ScreenDeviceInfo> device;
  };
  const Case cases[] = {
      {"plain webcam is never listed", {"cam", "USB Camera", "UVC Camera", false, 1280, 720}, std::nullopt},
      {"muxed device without an iOS model is not listed", {"x", "Box", "Capture Box", true, 1920, 1080}, std::nullopt},
      {"ipad in the name is a tablet whatever its size",
       {"d1", "Anna's iPad", "iOS Device", true, 1179, 2556},
       ScreenDeviceInfo{"d1", "Anna's iPad", ScreenDeviceKind::tablet, 1179, 2556}},
      {"iphone model prefix is a phone",
       {"d2", "Phone", "iPhone15,2", false, 2048, 2732},
       ScreenDeviceInfo{"d2", "Phone", ScreenDeviceKind::phone, 2048, 2732}},
      {"iOS device below ratio 1.6 is a tablet",
       {"d3", "Device", "ios device", true, 1668, 2388},
       ScreenDeviceInfo{"d3", "Device", ScreenDeviceKind::tablet, 1668, 2388}},
      {"iOS device at ratio 1.6 is a phone",
       {"d4", "Device", "iOS Device", true, 1000, 1600},
       ScreenDeviceInfo{"d4", "Device", ScreenDeviceKind::phone, 1000, 1600}},
      {"unknown size takes the phone default",
       {"d5", "My iPhone", "iOS Device", true, 0, 0},
       ScreenDeviceInfo{"d5", "My iPhone", ScreenDeviceKind::phone, 1170, 2532}},
      {"unknown size takes the tablet default",
       {"d6", "Studio", "iPad13,1", false, 2048, -1},
       ScreenDeviceInfo{"d6", "Studio", ScreenDeviceKind::tablet, 2048, 2732}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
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

TEST(ScreenDevices, WithoutDevicesTheStatusExplainsWhy) {
  struct Case {
    const char* name;
    bool allowed;
    std::vector<std::string> usb;
    std::optional<double> seconds;
    ScreenDeviceStatus status;
    std::string guidance;
  };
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
      {"cabled, just enabled",
       true,
       {"iPhone", "iPad"},
       1.0,
       ScreenDeviceStatus::searching,
       "Looking for iPhone\u2026"},
      {"cabled, grace over",
       true,
       {"iPad Pro", "iPhone"},
       4.0,
       ScreenDeviceStatus::needsTrust,
       "iPad Pro is connected but not sharing its screen. Unlock it, and if it asks, tap Trust This Computer and enter "
       "its passcode."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto list = screenDeviceList(c.allowed, {}, c.usb, c.seconds);
    EXPECT_TRUE(list.devices.empty());
    EXPECT_EQ(list.status, c.status);
    EXPECT_EQ(list.guidance, c.guidance);
  }
}

TEST(ScreenDevices, UsbNamesAreApplePhonesAndTabletsInBusOrder) {
  namespace fs = std::filesystem;
  const auto root = fs::temp_directory_path() / ("kovane-usb-" + std::to_string(::getpid()));
  auto device = [&](const char* folder, const char* vendor, const char* product) {
    fs::create_directories(root / folder);
    std::ofstream(root / folder / "idVendor") << vendor << "\n";
    if (product) std::ofstream(root / folder / "product") << product << "\n";
  };
  device("3-1", "05ac", "iPad");
  device("1-2", "05ac", "iPhone");
  device("1-3", "046d", "iPhone lookalike");
  device("2-1", "05ac", "Magic Keyboard");
  device("usb1", "1d6b", nullptr);
  EXPECT_EQ(usb::appleDeviceNames(root), (std::vector<std::string>{"iPhone", "iPad"}));
  EXPECT_TRUE(usb::appleDeviceNames(root / "missing").empty());
  fs::remove_all(root);
}

TEST(ScreenDevices, TheMethodAnswersFromThisMachine) {
  // No device screens here: the answer is one of the explanations, never a failure.
  const auto list = enumerateScreenDevices();
  EXPECT_NE(list.status, ScreenDeviceStatus::unavailable);
  if (list.devices.empty()) {
    EXPECT_FALSE(list.guidance.empty());
  }
}

}  // namespace
}  // namespace kovane::native
