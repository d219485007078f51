#pragma once

// The settings screen's level meter, and the list of microphones. The bridge holds `lock` around
// start and stop, and so does a recording that is about to open the microphone itself.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Models.h"
#include "bridge/ResultModels.h"

namespace kovane::native {

namespace capture {
class MicrophoneEngine;
}

class MicrophoneMonitor {
 public:
  static MicrophoneMonitor& shared();

  std::mutex lock;

  // Keeps a running engine when the same microphone is asked for again (a change of voice
  // processing alone does not restart it); otherwise starts one with the 10 Hz level event.
  NativeStatus start(const MicrophoneMonitorParams& params);
  // Never fails, also when nothing runs.
  void stop();

 private:
  MicrophoneMonitor() = default;

  std::unique_ptr<capture::MicrophoneEngine> engine_;
  // Which microphone the engine was started for: none = never started; "" = the default input.
  std::optional<std::string> currentId_;
};

// The inputs of the sound server (monitors of outputs left out), in the server's order, each
// once; the default marked. Empty when no server answers.
NativeResult<std::vector<MicrophoneInfo>> enumerateMicrophones();

// The transport of an input from its "device.bus" and "device.class".
MicrophoneTransport transportFor(std::string_view bus, std::string_view deviceClass);

}  // namespace kovane::native
