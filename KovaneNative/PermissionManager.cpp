/*
 * Answers permission checks, requests and settings calls with one notSupported failure, so callers
 * see an error rather than a granted or denied status.
 */
#include "PermissionManager.h"

#include "NotBuilt.h"

namespace kovane::native {

// Created on first use and never deleted.
PermissionManager& PermissionManager::shared() {
  static PermissionManager* manager = new PermissionManager();
  return *manager;
}

NativeResult<PermissionsResult> PermissionManager::checkPermissions() {
  return notBuilt(kPermissions);
}
NativeResult<PermissionStatusResult> PermissionManager::request(const PermissionKindParams&) {
  return notBuilt(kPermissions);
}
NativeStatus PermissionManager::openPrivacySettings(const PermissionKindParams&) {
  return notBuilt(kPermissions);
}

}  // namespace kovane::native
