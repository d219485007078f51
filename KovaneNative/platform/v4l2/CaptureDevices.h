#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
  std::string driver;    // the kernel driver's name ("uvcvideo", "v4l2 loopback")
  // A capture card or a loopback: it carries the picture of another device, not a camera's.
  bool showsAnotherDevice = false;
  // Where the node's device sits in sysfs ("/sys/devices/.../1-2/1-2:1.0"), and the USB device that
  // holds it ("/sys/devices/.../1-2"); empty when unknown. A device's sound card hangs off the same
  // USB device.
  std::string sysfsDevice;
  std::string sysfsUsbDevice;
};

// Whether a node with these facts carries another device's picture: a loopback or capture-card
// driver, a bus that names a loopback, a name that says so, or an input that is not a camera's
// (a tuner, or one with analogue standards or digital-video timings).
bool showsAnotherDevice(std::string_view driver, std::string_view card, std::string_view busInfo, bool nonCameraInput);

// The /dev/video* nodes that capture video, in name order; nodes that cannot be opened are skipped.
std::vector<CaptureNode> listCaptureDevices(DeviceIo& io = systemDeviceIo());

// The node whose bus identifier or path is `id`.
std::optional<CaptureNode> findCaptureNode(const std::string& id, DeviceIo& io = systemDeviceIo());

// Names (from sysfs) of the capture devices whose nodes refuse this user, in name order: plugged in,
// but not shared with this user.
std::vector<std::string> refusedCaptureDeviceNames(DeviceIo& io = systemDeviceIo());

}  // namespace kovane::native::v4l2
