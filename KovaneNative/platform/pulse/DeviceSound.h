#pragma once

// The sound of a video capture device: a capture card or grabber on USB brings its sound as a
// sound card of its own on the same USB device, which the sound server offers as a source. The
// source is found by where both sit: the video node's USB device in /sys against the source's
// "sysfs.path", or, where the server does not say that, udev's ID_PATH of the node against the
// source's "device.bus_path".

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pulse/PulseProbe.h"

namespace kovane::native::pulse {

// Where a video capture node sits.
struct NodePlace {
  std::string usbDevice;  // its USB device's path in /sys without "/sys" ("/devices/.../1-2"); empty when not on USB
  std::string idPath;     // udev's ID_PATH of the node; empty when udev has not said
};

// The place of a node ("/dev/video2" or "video2") whose USB device the node listing found at
// `usbDevice` (its sysfs folder, "/sys/devices/.../1-2"; empty when not on USB), with its ID_PATH
// from udev's records, under the given roots (the system's: "/sys" and "/run/udev/data").
NodePlace placeOfNode(const std::string& node, const std::string& usbDevice,
                      const std::filesystem::path& sysRoot = "/sys",
                      const std::filesystem::path& udevData = "/run/udev/data");

// The name of the input source on the same USB device as the node; none when there is none
// (monitors of outputs are never taken).
std::optional<std::string> soundOfNode(const NodePlace& node, const std::vector<SourceFacts>& sources);

}  // namespace kovane::native::pulse
