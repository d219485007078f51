#include "platform/v4l2/CaptureDevices.h"

#include "platform/v4l2/DeviceFd.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kovane::native::v4l2 {
namespace {

std::string text(const unsigned char* bytes, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
}

}  // namespace

std::vector<CaptureNode> listCaptureDevices() {
  std::vector<std::filesystem::path> nodes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    if (entry.path().filename().string().starts_with("video")) nodes.push_back(entry.path());
  }
  std::sort(nodes.begin(), nodes.end());

  std::vector<CaptureNode> out;
  for (const auto& path : nodes) {
    DeviceFd device(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!device) continue;
    v4l2_capability caps{};
    if (::ioctl(device.get(), VIDIOC_QUERYCAP, &caps) != 0) continue;
    const auto deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if ((deviceCaps & V4L2_CAP_VIDEO_CAPTURE) == 0) continue;
    CaptureNode node{path.string(), text(caps.card, sizeof caps.card), text(caps.bus_info, sizeof caps.bus_info), 0, 0};
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (::ioctl(device.get(), VIDIOC_G_FMT, &format) == 0) {
      node.width = format.fmt.pix.width;
      node.height = format.fmt.pix.height;
    }
    out.push_back(std::move(node));
  }
  return out;
}

}  // namespace kovane::native::v4l2
