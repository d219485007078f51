#pragma once

// The system's version and capabilities, launch at login and the share picker. Any thread.

#include <string>
#include <string_view>

#include "bridge/Models.h"
#include "bridge/ResultModels.h"

namespace kovane::native {

class SystemIntegration {
 public:
  static SystemIntegration& shared();

  // Read at each call, apart from the encoder flags, which are found once per process.
  SystemInfo systemInfo();
  LaunchAtLoginStatus launchAtLoginStatus();
  // InvalidState when the system refuses the change.
  NativeResult<LaunchAtLoginStatus> setLaunchAtLogin(const SetLaunchAtLoginParams& params);
  NativeStatus shareFiles(const ShareFilesParams& params);

  // Whether an HEVC, respectively a ProRes, encoder is present; computed once, shared with capture
  // and export.
  static bool hevcEncoderAvailable();
  static bool proResEncoderAvailable();

 private:
  SystemIntegration() = default;
};

// "major.minor.patch" from the os-release text (VERSION_ID), else from the kernel release.
std::string osVersionFrom(std::string_view osRelease, std::string_view kernelRelease);

}  // namespace kovane::native
