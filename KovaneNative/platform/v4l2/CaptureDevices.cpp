#include "platform/v4l2/CaptureDevices.h"

#include <fcntl.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/v4l2/DeviceFd.h"

namespace kovane::native::v4l2 {
namespace {

namespace fs = std::filesystem;

// Drivers of devices that show another device's picture: loopbacks (fed by another program) and
// capture cards (HDMI, SDI and analogue grabbers, TV cards). Kernel driver names as the driver
// reports them and as sysfs names the module.
constexpr std::string_view kCaptureDrivers[] = {
    "v4l2 loopback", "v4l2loopback", "bttv",   "cobalt", "cx18", "cx23885", "cx25821", "cx88",    "dt3155",
    "em28xx",        "go7007",       "hdpvr",  "ivtv",   "mgb4", "pvrusb2", "saa7134", "saa7146", "saa7164",
    "solo6x10",      "stk1160",      "tm6000", "tw5864", "tw68", "tw686x",  "usbtv",
};
// Words in a device's name that mark a capture device sold as such (grabbers that present
// themselves with a camera's driver).
constexpr std::string_view kCaptureWords[] = {"capture", "hdmi", "grabber"};

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string text(const unsigned char* bytes, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), strnlen(reinterpret_cast<const char*>(bytes), size));
}

std::string firstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string resolved(const fs::path& path) {
  std::error_code ec;
  auto resolved = fs::canonical(path, ec);
  return ec ? std::string() : resolved.string();
}

// The USB device a node's interface belongs to: the interface folder's parent has its ids.
void readUsbFacts(const fs::path& deviceFolder, CaptureNode& node) {
  for (auto folder : {deviceFolder, deviceFolder / ".."}) {
    const auto vendor = firstLine(folder / "idVendor");
    const auto product = firstLine(folder / "idProduct");
    if (vendor.empty() || product.empty()) continue;
    node.model = vendor + ":" + product;
    node.builtIn = firstLine(folder / "removable") == "fixed";
    node.sysfsUsbDevice = resolved(folder);
    return;
  }
}

// Any input of the node that is not a camera's: a tuner, or one that takes analogue standards or
// digital-video timings (a grabber's HDMI, SDI or composite input).
bool hasNonCameraInput(DeviceIo& io, int fd, std::uint32_t deviceCaps) {
  if ((deviceCaps & V4L2_CAP_TUNER) != 0) return true;
  for (v4l2_input input{.index = 0}; io.ioctl(fd, VIDIOC_ENUMINPUT, &input) == 0; ++input.index) {
    if (input.type != V4L2_INPUT_TYPE_CAMERA) return true;
    if ((input.capabilities & (V4L2_IN_CAP_DV_TIMINGS | V4L2_IN_CAP_STD)) != 0) return true;
    if (input.index >= 64) break;  // a driver that never says it is done
  }
  return false;
}

}  // namespace

bool showsAnotherDevice(std::string_view driver, std::string_view card, std::string_view busInfo, bool nonCameraInput) {
  if (nonCameraInput) return true;
  const std::string d = lowered(driver);
  if (std::find(std::begin(kCaptureDrivers), std::end(kCaptureDrivers), d) != std::end(kCaptureDrivers)) return true;
  if (lowered(busInfo).starts_with("platform:v4l2loopback")) return true;
  const std::string name = lowered(card);
  return std::any_of(std::begin(kCaptureWords), std::end(kCaptureWords),
                     [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

std::vector<CaptureNode> listCaptureDevices(DeviceIo& io) {
  std::vector<CaptureNode> out;
  for (const auto& path : io.nodes()) {
    DeviceFd device(io, io.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!device) continue;
    v4l2_capability caps{};
    if (io.ioctl(device.get(), VIDIOC_QUERYCAP, &caps) != 0) continue;
    const auto deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if ((deviceCaps & V4L2_CAP_VIDEO_CAPTURE) == 0) continue;
    CaptureNode node;
    node.path = path;
    node.card = text(caps.card, sizeof caps.card);
    node.busInfo = text(caps.bus_info, sizeof caps.bus_info);
    node.driver = text(caps.driver, sizeof caps.driver);
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io.ioctl(device.get(), VIDIOC_G_FMT, &format) == 0) {
      node.width = format.fmt.pix.width;
      node.height = format.fmt.pix.height;
    }
    node.showsAnotherDevice =
        showsAnotherDevice(node.driver, node.card, node.busInfo, hasNonCameraInput(io, device.get(), deviceCaps));
    const fs::path deviceFolder = fs::path(io.sysfsNode(path)) / "device";
    node.sysfsDevice = resolved(deviceFolder);
    readUsbFacts(deviceFolder, node);
    out.push_back(std::move(node));
  }
  return out;
}

std::optional<CaptureNode> findCaptureNode(const std::string& id, DeviceIo& io) {
  for (auto& node : listCaptureDevices(io)) {
    if ((!node.busInfo.empty() && node.busInfo == id) || node.path == id) return std::move(node);
  }
  return std::nullopt;
}

std::vector<std::string> refusedCaptureDeviceNames(DeviceIo& io) {
  std::vector<std::string> out;
  for (const auto& path : io.nodes()) {
    DeviceFd device(io, io.open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (device || (errno != EACCES && errno != EPERM)) continue;
    // What sysfs tells anyone: the node's name and its driver's.
    const fs::path folder = io.sysfsNode(path);
    const std::string name = firstLine(folder / "name");
    std::error_code ec;
    const std::string driver = fs::read_symlink(folder / "device" / "driver", ec).filename().string();
    if (!name.empty() && showsAnotherDevice(driver, name, "", false)) out.push_back(name);
  }
  return out;
}

}  // namespace kovane::native::v4l2
