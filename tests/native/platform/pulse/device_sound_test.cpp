// The sound card of a video capture device, found among the sound server's sources by where the
// device sits: sysfs trees and udev records laid out as the kernel and udev leave them.
#include <gtest/gtest.h>

#include <fstream>

#include "host/database/temp_dir.h"
#include "platform/pulse/DeviceSound.h"

namespace kovane::native::pulse {
namespace {

namespace fs = std::filesystem;

// A /sys with one capture node "video2" on the device folder `interface` (under "devices/"); and a
// udev database whose record of the node (c81:2) holds `idPath` when one is given.
struct FakeSystem {
  kovane::testing::TempDir dir;
  fs::path sys = dir / "sys";
  fs::path udev = dir / "udev";

  FakeSystem(const std::string& interface, const std::string& idPath) {
    const fs::path device = sys / "devices" / interface;
    fs::create_directories(device / "video4linux" / "video2");
    fs::create_directories(sys / "class" / "video4linux");
    fs::create_directory_symlink(fs::relative(device / "video4linux" / "video2", sys / "class" / "video4linux"),
                                 sys / "class" / "video4linux" / "video2");
    fs::create_directory_symlink(fs::relative(device, device / "video4linux" / "video2"),
                                 device / "video4linux" / "video2" / "device");
    std::ofstream(device / "video4linux" / "video2" / "dev") << "81:2\n";
    fs::create_directories(udev);
    if (!idPath.empty())
      std::ofstream(udev / "c81:2") << "I:123\nE:ID_V4L_CAPABILITIES=:capture:\nE:ID_PATH=" << idPath
                                    << "\nG:uaccess\n";
  }
};

SourceFacts input(const std::string& name, const std::string& sysfs, const std::string& busPath) {
  SourceFacts s;
  s.name = name;
  s.sysfsPath = sysfs;
  s.busPath = busPath;
  s.deviceClass = "sound";
  return s;
}

TEST(DeviceSound, TheNodesPlaceIsItsUsbDeviceInSysfsAndItsPathInUdev) {
  FakeSystem system("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "pci-0000:00:14.0-usb-0:2:1.0");
  const std::string usb = (system.sys / "devices/pci0000:00/0000:00:14.0/usb1/1-2").string();
  const NodePlace place = placeOfNode("/dev/video2", usb, system.sys, system.udev);
  EXPECT_EQ(place.usbDevice, "/devices/pci0000:00/0000:00:14.0/usb1/1-2");
  EXPECT_EQ(place.idPath, "pci-0000:00:14.0-usb-0:2:1.0");

  // A node on the PCI bus (a capture card in a slot) has no USB device; without a udev record no
  // ID_PATH; an unknown node nothing at all.
  FakeSystem card("pci0000:00/0000:00:1c.0/0000:03:00.0", "");
  const NodePlace onPci = placeOfNode("video2", "", card.sys, card.udev);
  EXPECT_EQ(onPci.usbDevice, "");
  EXPECT_EQ(onPci.idPath, "");
  const NodePlace missing = placeOfNode("/dev/video7", "", card.sys, card.udev);
  EXPECT_EQ(missing.usbDevice, "");
  EXPECT_EQ(missing.idPath, "");
}

TEST(DeviceSound, TheSourceOnTheSameUsbDeviceIsTheDevicesSound) {
  const NodePlace grabber{"/devices/pci0000:00/0000:00:14.0/usb1/1-2", "pci-0000:00:14.0-usb-0:2:1.0"};
  const NodePlace behindHub{"/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4.3", "pci-0000:00:14.0-usb-0:4.3:1.0"};
  const NodePlace udevOnly{"", "pci-0000:00:14.0-usb-0:2:1.0"};
  const NodePlace nowhere{"", ""};

  const SourceFacts builtIn = input("alsa_input.pci-0000_00_1f.3.analog-stereo",
                                    "/devices/pci0000:00/0000:00:1f.3/sound/card0", "pci-0000:00:1f.3");
  const SourceFacts webcamMic =
      input("alsa_input.usb-Cam_Mic-02.analog-stereo",
            "/devices/pci0000:00/0000:00:14.0/usb1/1-12/1-12:1.3/sound/card2", "pci-0000:00:14.0-usb-0:12:1.3");
  const SourceFacts grabberSound =
      input("alsa_input.usb-MACROSILICON_USB_Video-02.analog-stereo",
            "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.3/sound/card1", "pci-0000:00:14.0-usb-0:2:1.3");
  const SourceFacts hubSound =
      input("alsa_input.usb-hub-grabber.analog-stereo",
            "/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4.3/1-4.3:1.2/sound/card3", "pci-0000:00:14.0-usb-0:4.3:1.2");
  // Port 1-2 and port 1-20 share a prefix that is not a folder.
  const SourceFacts neighbour =
      input("alsa_input.usb-other.analog-stereo", "/devices/pci0000:00/0000:00:14.0/usb1/1-20/1-20:1.1/sound/card4",
            "pci-0000:00:14.0-usb-0:20:1.1");
  SourceFacts grabberMonitor =
      input("alsa_output.usb-MACROSILICON.monitor", "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.3/sound/card1",
            "pci-0000:00:14.0-usb-0:2:1.3");
  grabberMonitor.monitor = true;
  // A server that does not say where its sources sit (no sysfs.path), but gives the bus path.
  SourceFacts grabberByBus = grabberSound;
  grabberByBus.sysfsPath.clear();

  struct Case {
    const char* name;
    NodePlace node;
    std::vector<SourceFacts> sources;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"the grabber's own sound card among others", grabber, {builtIn, webcamMic, grabberSound}, grabberSound.name},
      {"a device behind a hub", behindHub, {builtIn, grabberSound, hubSound}, hubSound.name},
      {"known by udev's path alone", udevOnly, {builtIn, grabberSound}, grabberSound.name},
      {"a server that gives only the bus path", grabber, {builtIn, grabberByBus}, grabberByBus.name},
      {"a neighbouring port is another device", grabber, {builtIn, neighbour}, std::nullopt},
      {"an output's monitor is no input", grabber, {grabberMonitor, builtIn}, std::nullopt},
      {"a device without sound of its own", grabber, {builtIn, webcamMic}, std::nullopt},
      {"a node nobody can place", nowhere, {builtIn, grabberSound}, std::nullopt},
      {"no sources", grabber, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(soundOfNode(c.node, c.sources), c.expected);
  }
}

}  // namespace
}  // namespace kovane::native::pulse
