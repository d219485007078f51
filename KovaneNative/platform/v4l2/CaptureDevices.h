#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kovane::native::v4l2 {

// One video capture node.
struct CaptureNode {
  std::string path;     // /dev/videoN
  std::string card;     // the device's name
  std::string busInfo;  // stable identifier of the device, empty when the driver gives none
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The /dev/video* nodes that capture video, in name order; nodes that cannot be opened are skipped.
std::vector<CaptureNode> listCaptureDevices();

}  // namespace kovane::native::v4l2
