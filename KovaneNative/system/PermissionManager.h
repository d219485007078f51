#pragma once

// What the session allows: screen, microphone, camera and input monitoring. The platform's answers
// come through PermissionPlatform; the manager adds the "asked before" flags kept in the user
// defaults. Its operations run on the calling thread; the requests and the settings window go to
// the main thread.

#include <memory>
#include <string_view>

#include "bridge/Models.h"
#include "bridge/ResultModels.h"
#include "platform/xdg/UserDefaults.h"

namespace kovane::native {

enum class CaptureMedia { audio, video };

// The platform's own authorisation status of a capture device kind; other values may arrive.
enum class CaptureAuthorization : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// The platform's access checks and requests.
class PermissionPlatform {
 public:
  virtual ~PermissionPlatform() = default;

  virtual bool screenCapturePreflight() = 0;
  // Main thread; true when access is now granted.
  virtual bool requestScreenCaptureAccess() = 0;
  virtual bool listenEventPreflight() = 0;
  // Main thread; true when access is now granted.
  virtual bool requestListenEventAccess() = 0;

  virtual CaptureAuthorization authorizationStatus(CaptureMedia media) = 0;
  // Blocks until the system has its answer.
  virtual void requestAccess(CaptureMedia media) = 0;

  // The text the program shows when it asks for this kind of access; empty when there is none.
  virtual std::string usageDescription(std::string_view key) = 0;
  // Main thread; false when the settings could not be opened.
  virtual bool openSettings(std::string_view anchor) = 0;
};

class PermissionManager {
 public:
  // The manager of the running session, made on first use.
  static PermissionManager& shared();

  PermissionManager(std::unique_ptr<PermissionPlatform> platform, xdg::UserDefaults defaults);

  NativeResult<PermissionsResult> checkPermissions();
  NativeResult<PermissionStatusResult> request(const PermissionKindParams& params);
  NativeStatus openPrivacySettings(const PermissionKindParams& params);

  // The settings location of a kind's privacy pane.
  static std::string_view settingsAnchor(PermissionKind kind);
  static PermissionStatus statusFrom(CaptureAuthorization authorization);

 private:
  PermissionStatus status(PermissionKind kind);
  NativeResult<PermissionStatus> requestScreenRecording();
  NativeResult<PermissionStatus> requestInputMonitoring();
  NativeResult<PermissionStatus> requestCaptureAccess(CaptureMedia media, std::string_view usageKey);
  NativeStatus checkUsageDescription(std::string_view key);
  void markRequested(std::string_view key);

  std::unique_ptr<PermissionPlatform> platform_;
  xdg::UserDefaults defaults_;
};

// The session's answers: X display, sound server, video nodes and the desktop's settings.
std::unique_ptr<PermissionPlatform> makeSessionPermissionPlatform();

}  // namespace kovane::native
