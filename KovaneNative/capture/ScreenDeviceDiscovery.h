#pragma once

// Connected video capture devices that can be recorded: capture cards, grabbers and loopbacks,
// which show another device's picture, told apart from cameras by their V4L2 facts. A device that
// is plugged in but whose node refuses this user is seen by its sysfs name only.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/ResultModels.h"

namespace kovane::native {

// One external capture device as the platform lists it.
struct ScreenDeviceCandidate {
  std::string id;
  std::string name;
  std::string modelID;
  bool isMuxed = false;    // delivers audio and video together; a capture node never does
  std::int64_t width = 0;  // 0 or less when unknown
  std::int64_t height = 0;
  bool showsAnotherDevice = false;  // a capture card or loopback rather than a camera
};

// Shared by the listing and by device recordings; any thread.
class SystemScreenDeviceDiscovery {
 public:
  static SystemScreenDeviceDiscovery& shared();

  std::mutex lock;
  bool allowed = false;
  std::chrono::steady_clock::time_point allowedAt{};

  // Caller holds `lock`. Capture nodes need no enabling here, so the first call records the
  // moment devices became visible and every call answers true.
  bool allowScreenCaptureDevices();
  // Every capture node this user may open, cameras included.
  std::vector<ScreenDeviceCandidate> candidates() const;
  // Names of the capture devices that are plugged in but whose nodes refuse this user.
  std::vector<std::string> usbDeviceNames() const;

 private:
  SystemScreenDeviceDiscovery() = default;
};

// Whether a capture device shows another device's picture rather than a camera's.
bool isDeviceScreen(const ScreenDeviceCandidate& candidate);

// Where a listed device's node lives, for finding the device's other parts (its sound card hangs off
// the same USB device).
struct ScreenDeviceNode {
  std::string path;            // /dev/videoN
  std::string sysfsDevice;     // "/sys/devices/.../1-2/1-2:1.0"; empty when unknown
  std::string sysfsUsbDevice;  // "/sys/devices/.../1-2"; empty when not a USB device
};
// The node of the device `deviceId` names (an id enumerate_screen_devices gave); none when it is
// not connected.
std::optional<ScreenDeviceNode> screenDeviceNode(const std::string& deviceId);

// What enumerate_screen_devices answers, from the facts it gathered: whether devices could be
// enabled, the candidates, the USB names, and the seconds since enabling (none when not enabled).
ScreenDeviceList screenDeviceList(bool allowed, const std::vector<ScreenDeviceCandidate>& candidates,
                                  const std::vector<std::string>& usbNames, std::optional<double> secondsSinceAllowed);

// Gathers the facts through the shared discovery and answers; never fails.
ScreenDeviceList enumerateScreenDevices();

}  // namespace kovane::native
