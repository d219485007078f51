#include "platform/pulse/PulseConnect.h"

#include <pulse/context.h>
#include <sched.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "bridge/Log.h"

namespace kovane::native::pulse {
namespace {

// /proc tells the mask without the set-and-restore that reading it through umask() needs (which
// would itself race with another thread's files); none on a kernel that does not say it.
std::optional<mode_t> maskFromProc() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return std::nullopt;
  std::optional<mode_t> mask;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    unsigned value = 0;
    if (std::sscanf(line, "Umask: %o", &value) == 1) {
      mask = static_cast<mode_t>(value);
      break;
    }
  }
  std::fclose(status);
  return mask;
}

// Read while the library loads, before main and before any thread of ours.
const mode_t kStartMask = [] {
  if (auto mask = maskFromProc()) return *mask;
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}();

}  // namespace

mode_t startFileMask() {
  return kStartMask;
}

mode_t currentFileMask() {
  return maskFromProc().value_or(kStartMask);
}

int connectContext(pa_context* context) {
  static std::mutex oneAtATime;
  std::lock_guard guard(oneAtATime);
  int result = -1;
  bool ownAttributes = false;
  std::thread([&] {
    ownAttributes = ::unshare(CLONE_FS) == 0;
    result = pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
  }).join();
  if (!ownAttributes && currentFileMask() != kStartMask) {
    // The library changed the shared mask after all: files made from now on get the user's again.
    ::umask(kStartMask);
    Log::capture().error("the sound server's client left the file mask changed; the start's mask is back");
  }
  return result;
}

}  // namespace kovane::native::pulse
