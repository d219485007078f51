/*
 * Finds attached iPhones and iPads by reading the small text files that sysfs keeps for each USB
 * device.
 */
#include "platform/usb/UsbProductNames.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace kovane::native::usb {
namespace {

std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

}  // namespace

std::vector<std::string> appleDeviceNames(const std::filesystem::path& devicesRoot) {
  std::vector<std::filesystem::path> devices;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(devicesRoot, ec)) devices.push_back(entry.path());
  // Directory iteration has no set order; sorting makes the result repeatable.
  std::sort(devices.begin(), devices.end());

  std::vector<std::string> names;
  for (const auto& device : devices) {
    // A folder without this file, such as a USB interface's, reads as an empty line and is
    // skipped.
    if (firstLine(device / "idVendor") != "05ac") continue;
    const std::string product = firstLine(device / "product");
    if (product.starts_with("iPhone") || product.starts_with("iPad")) names.push_back(product);
  }
  return names;
}

}  // namespace kovane::native::usb
