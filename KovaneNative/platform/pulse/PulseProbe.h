#pragma once

#include <string>

namespace kovane::native::pulse {

struct ServerFacts {
  bool answers = false;         // a sound server accepted the connection
  std::string defaultSinkName;  // empty when there is no output to take system audio from
  std::string defaultSourceName;  // empty when there is nothing to record from
};

// Asks the session's sound server (PulseAudio or PipeWire's Pulse server), waiting at most a
// couple of seconds; never starts a server.
ServerFacts probeServer();

}  // namespace kovane::native::pulse
