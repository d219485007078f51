#include "platform/pulse/DeviceSound.h"

#include <fstream>

namespace kovane::native::pulse {
namespace {

namespace fs = std::filesystem;

std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// A USB device's ID_PATH without its interface ("…-usb-0:2:1.3" → "…-usb-0:2"): the video and
// the sound of one device are different interfaces of it. Empty when it is not a USB path.
std::string usbDeviceOfIdPath(const std::string& idPath) {
  const auto usb = idPath.find("-usb-");
  if (usb == std::string::npos) return {};
  const auto colon = idPath.rfind(':');
  const auto dot = idPath.rfind('.');
  // The interface is ":<configuration>.<interface>" after the port path.
  if (colon == std::string::npos || colon < usb + 5 || dot == std::string::npos || dot < colon) return {};
  return idPath.substr(0, colon);
}

bool under(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

NodePlace placeOfNode(const std::string& node, const std::string& usbDevice, const fs::path& sysRoot,
                      const fs::path& udevData) {
  NodePlace place;
  // The sound server names sysfs places without the "/sys" they are mounted at.
  const std::string root = sysRoot.string();
  if (usbDevice.size() > root.size() && usbDevice.compare(0, root.size(), root) == 0 && usbDevice[root.size()] == '/') {
    place.usbDevice = usbDevice.substr(root.size());
  }
  const fs::path classEntry = sysRoot / "class" / "video4linux" / fs::path(node).filename();
  // udev's record of a character device is named after its numbers ("c81:2").
  const std::string numbers = firstLine(classEntry / "dev");
  if (!numbers.empty()) {
    std::ifstream record(udevData / ("c" + numbers));
    for (std::string line; std::getline(record, line);) {
      if (line.starts_with("E:ID_PATH=")) {
        place.idPath = line.substr(10);
        break;
      }
    }
  }
  return place;
}

std::optional<std::string> soundOfNode(const NodePlace& node, const std::vector<SourceFacts>& sources) {
  for (const auto& source : sources) {
    if (!source.monitor && under(source.sysfsPath, node.usbDevice)) return source.name;
  }
  const std::string usb = usbDeviceOfIdPath(node.idPath);
  if (usb.empty()) return std::nullopt;
  for (const auto& source : sources) {
    if (!source.monitor && usbDeviceOfIdPath(source.busPath) == usb) return source.name;
  }
  return std::nullopt;
}

}  // namespace kovane::native::pulse
