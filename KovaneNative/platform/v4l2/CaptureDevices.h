#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/v4l2/DeviceIo.h"

namespace kovane::native::v4l2 {

// One video capture node.
struct CaptureNode {
  std::string path;     // /dev/videoN
  std::string card;     // the device's name
  std::string busInfo;  // stable identifier of the device, empty when the driver gives none
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string model;     // USB "vendor:product" in hex, empty when not a USB device
  bool builtIn = false;  // on a USB port the system marks fixed (a laptop's own camera)
};

// The /dev/video* nodes that capture video, in name order; nodes that cannot be opened are skipped.
std::vector<CaptureNode> listCaptureDevices(DeviceIo& io = systemDeviceIo());

}  // namespace kovane::native::v4l2
