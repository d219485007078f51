#pragma once

// Connected iPhone and iPad screens that can be recorded. On this platform a device screen appears
// as a video capture node; a cabled device that shares nothing is seen on the USB bus only.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ResultModels.h"

namespace kovane::native {

// One external capture device as the platform lists it.
struct ScreenDeviceCandidate {
  std::string id;
  std::string name;
  std::string modelID;
  bool isMuxed = false;    // delivers audio and video together, as a device screen does
  std::int64_t width = 0;  // 0 or less when unknown
  std::int64_t height = 0;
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
  std::vector<ScreenDeviceCandidate> candidates() const;
  // Product names of Apple USB devices beginning with "iPhone" or "iPad", in bus order.
  std::vector<std::string> usbDeviceNames() const;

 private:
  SystemScreenDeviceDiscovery() = default;
};

// Whether a capture device shows another device's screen rather than a camera picture.
bool isDeviceScreen(const ScreenDeviceCandidate& candidate);

// What enumerate_screen_devices answers, from the facts it gathered: whether devices could be
// enabled, the candidates, the USB names, and the seconds since enabling (none when not enabled).
ScreenDeviceList screenDeviceList(bool allowed, const std::vector<ScreenDeviceCandidate>& candidates,
                                  const std::vector<std::string>& usbNames, std::optional<double> secondsSinceAllowed);

// Gathers the facts through the shared discovery and answers; never fails.
ScreenDeviceList enumerateScreenDevices();

}  // namespace kovane::native
