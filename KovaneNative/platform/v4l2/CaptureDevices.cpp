#include "platform/v4l2/CaptureDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/v4l2/DeviceFd.h"

namespace kovane::native::v4l2 {
namespace {

std::string text(const unsigned char* bytes, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
}

std::string firstLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The USB device a node's interface belongs to: the interface folder's parent has its ids.
void readUsbFacts(const std::string& deviceFolder, CaptureNode& node) {
  std::error_code ec;
  for (auto folder : {std::filesystem::path(deviceFolder), std::filesystem::path(deviceFolder) / ".."}) {
    const auto vendor = firstLine(folder / "idVendor");
    const auto product = firstLine(folder / "idProduct");
    if (vendor.empty() || product.empty()) continue;
    node.model = vendor + ":" + product;
    node.builtIn = firstLine(folder / "removable") == "fixed";
    return;
  }
}

}  // namespace

std::vector<CaptureNode> listCaptureDevices(DeviceIo& io) {
  std::vector<CaptureNode> out;
  for (const auto& path : io.nodes()) {
    DeviceFd device(io, io.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!device) continue;
    v4l2_capability caps{};
    if (io.ioctl(device.get(), VIDIOC_QUERYCAP, &caps) != 0) continue;
    const auto deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if ((deviceCaps & V4L2_CAP_VIDEO_CAPTURE) == 0) continue;
    CaptureNode node{path, text(caps.card, sizeof caps.card), text(caps.bus_info, sizeof caps.bus_info), 0, 0, {},
                     false};
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io.ioctl(device.get(), VIDIOC_G_FMT, &format) == 0) {
      node.width = format.fmt.pix.width;
      node.height = format.fmt.pix.height;
    }
    readUsbFacts(io.sysfsDevice(path), node);
    out.push_back(std::move(node));
  }
  return out;
}

}  // namespace kovane::native::v4l2
