#pragma once

// What the session allows: screen, microphone, camera and input monitoring.

#include "Models.h"
#include "ResultModels.h"

namespace kovane::native {

class PermissionManager {
 public:
  static PermissionManager& shared();

  NativeResult<PermissionsResult> checkPermissions();
  NativeResult<PermissionStatusResult> request(const PermissionKindParams& params);
  NativeStatus openPrivacySettings(const PermissionKindParams& params);

 private:
  PermissionManager() = default;
};

}  // namespace kovane::native
