#pragma once

// The settings screen's level meter, and the list of microphones. The bridge holds `lock` around
// start and stop.

#include <mutex>
#include <vector>

#include "Models.h"
#include "ResultModels.h"

namespace kovane::native {

class MicrophoneMonitor {
 public:
  static MicrophoneMonitor& shared();

  std::mutex lock;

  NativeStatus start(const MicrophoneMonitorParams& params);
  void stop();

 private:
  MicrophoneMonitor() = default;
};

NativeResult<std::vector<MicrophoneInfo>> enumerateMicrophones();

}  // namespace kovane::native
