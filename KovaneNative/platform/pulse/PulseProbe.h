#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kovane::native::pulse {

struct ServerFacts {
  bool answers = false;           // a sound server accepted the connection
  std::string defaultSinkName;    // empty when there is no output to take system audio from
  std::string defaultSourceName;  // empty when there is nothing to record from
};

// Asks the session's sound server (PulseAudio or PipeWire's Pulse server), waiting at most a
// couple of seconds; never starts a server.
ServerFacts probeServer();

struct SourceFacts {
  std::string name;         // the server's name of the source, its stable identifier
  std::string description;  // the name shown to people
  bool monitor = false;     // the monitor of an output, not an input
  std::string bus;          // "device.bus": "usb", "bluetooth", "pci", ... (empty when not said)
  std::string deviceClass;  // "device.class": "sound", "monitor", "abstract", ...
  std::string busPath;      // "device.bus_path": udev's ID_PATH of the sound card
  std::string sysfsPath;    // "sysfs.path": the sound card's place in /sys, without "/sys"
};

// Every source in the server's order, and the default one's name; none when no server answers.
struct SourceList {
  std::vector<SourceFacts> sources;
  std::string defaultSource;
};
std::optional<SourceList> listSources();

}  // namespace kovane::native::pulse
