#pragma once

// A recording stream from the sound server (PulseAudio, or PipeWire's Pulse server): a source
// (a microphone, or the default output's monitor for system sound) read as 32-bit float stereo at
// 48 kHz on the threaded main loop's thread, each block stamped on the recording clock.

#include <memory>
#include <string>

#include "capture/Sources.h"

namespace kovane::native::pulse {

struct RecorderSettings {
  // A source name; empty records the server's default source; "@DEFAULT_MONITOR@" the default
  // output's monitor.
  std::string source;
  // Keep to this source: when it goes away the stream ends instead of moving to another one.
  bool pinned = false;
  std::string streamName = "kovane capture";
};

inline constexpr const char* kDefaultMonitor = "@DEFAULT_MONITOR@";

std::unique_ptr<capture::AudioSource> makeRecorder(const RecorderSettings& settings);

// The sentence for a server that does not answer.
inline constexpr const char* kNoSoundServer = "No sound server answers (PulseAudio or PipeWire's Pulse server)";

}  // namespace kovane::native::pulse
