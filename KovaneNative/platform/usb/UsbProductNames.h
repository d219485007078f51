#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kovane::native::usb {

// Product names of the Apple USB devices (vendor 05ac) under `devicesRoot` whose name begins with
// "iPhone" or "iPad", in the order of the device folders' names; empty when the folder cannot be read.
std::vector<std::string> appleDeviceNames(const std::filesystem::path& devicesRoot = "/sys/bus/usb/devices");

}  // namespace kovane::native::usb
