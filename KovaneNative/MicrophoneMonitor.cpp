/*
 * Answers the level meter and the microphone list with notBuilt(kMicrophone); stop does nothing,
 * so calling it without a start is harmless.
 */
#include "MicrophoneMonitor.h"

#include "NotBuilt.h"

namespace kovane::native {

MicrophoneMonitor& MicrophoneMonitor::shared() {
  static MicrophoneMonitor* monitor = new MicrophoneMonitor();
  return *monitor;
}

NativeStatus MicrophoneMonitor::start(const MicrophoneMonitorParams&) {
  return notBuilt(kMicrophone);
}

void MicrophoneMonitor::stop() {}

NativeResult<std::vector<MicrophoneInfo>> enumerateMicrophones() {
  return notBuilt(kMicrophone);
}

}  // namespace kovane::native
