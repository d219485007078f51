/*
 * Answers whether the program may record the screen, microphone, camera and key events, asks for
 * access, and opens the desktop's settings. PermissionManager holds the rules and reaches the
 * system through a PermissionPlatform, here one that probes the session. Screen and input probes
 * give just yes or no, so a stored flag tells "not asked yet" from "denied"; microphone and camera
 * bring their own status. The flag is written before the asking, and a grant is looked at before
 * the flag, so an old flag cannot hide access that was given later.
 */
#include "system/PermissionManager.h"

#include <string>

#include "bridge/BlockingHelpers.h"
#include "bridge/Log.h"
#include "capture/SyntheticCamera.h"
#include "platform/glib/DesktopSettings.h"
#include "platform/pulse/PulseProbe.h"
#include "platform/v4l2/CaptureDevices.h"
#include "platform/v4l2/NodeAccess.h"
#include "platform/x11/AccessProbe.h"

namespace kovane::native {
namespace {

// These two are keys in the stored settings. With a changed text the old flags are no longer
// found, and a refused kind reads as not determined again.
constexpr std::string_view kScreenRecordingRequested = "screen_recording_requested";
constexpr std::string_view kInputMonitoringRequested = "input_monitoring_requested";
constexpr std::string_view kMicrophoneUsageKey = "NSMicrophoneUsageDescription";
constexpr std::string_view kCameraUsageKey = "NSCameraUsageDescription";

// The desktop asks nothing before a device is opened: access is whatever the session allows at
// the moment, so a request reads the answer again instead of showing a prompt.
class SessionPermissionPlatform final : public PermissionPlatform {
 public:
  // Preflight and request use the same probe, so a request made after a refused preflight differs
  // only if the session changed in between.
  bool screenCapturePreflight() override { return x11::screenCaptureAllowed(); }
  bool requestScreenCaptureAccess() override { return x11::screenCaptureAllowed(); }
  bool listenEventPreflight() override { return x11::rawKeyEventsOffered(); }
  bool requestListenEventAccess() override { return x11::rawKeyEventsOffered(); }

  // Gives authorized or denied, never notDetermined, so with this platform requestCaptureAccess
  // returns its first reading and requestAccess is not reached from there.
  CaptureAuthorization authorizationStatus(CaptureMedia media) override {
    // A sound server that answers lets this user record; whether a microphone is plugged in is
    // the recording's question ("The selected microphone is not available"), not access.
    if (media == CaptureMedia::audio) {
      return pulse::probeServer().answers ? CaptureAuthorization::authorized : CaptureAuthorization::denied;
    }
    // The synthetic camera is tested first, which spares listing the devices when it is in use.
    if (syntheticCamera() || !v4l2::listCaptureDevices().empty()) return CaptureAuthorization::authorized;
    // Only nodes that refuse this user are a refusal (the desktop's "denied"). No camera at all
    // refuses nothing: opening one then says that it is not there.
    return v4l2::videoNodeAccess() == v4l2::VideoNodeAccess::refused ? CaptureAuthorization::denied
                                                                     : CaptureAuthorization::authorized;
  }
  void requestAccess(CaptureMedia) override {}

  // There is no usage-description gate on the desktop: every key counts as present.
  std::string usageDescription(std::string_view key) override { return std::string(key); }

  // No desktop has per-permission panes to point at, so the anchor only names what was meant.
  bool openSettings(std::string_view) override { return glib::openDesktopSettings(); }
};

}  // namespace

std::unique_ptr<PermissionPlatform> makeSessionPermissionPlatform() {
  return std::make_unique<SessionPermissionPlatform>();
}

PermissionManager& PermissionManager::shared() {
  // Built once, on first use, and not deleted. The suite name is part of where the request flags
  // are kept, so changing it loses them.
  static PermissionManager* manager = new PermissionManager(
      makeSessionPermissionPlatform(), xdg::UserDefaults::suite(std::string(kApplicationIdentifier) + ".native"));
  return *manager;
}

PermissionManager::PermissionManager(std::unique_ptr<PermissionPlatform> platform, xdg::UserDefaults defaults)
    : platform_(std::move(platform)), defaults_(std::move(defaults)) {}

// The anchors are string literals, so the returned view stays valid and can be carried to another
// thread. The switch has no default, which lets the compiler warn when a new kind is left out; the
// last return covers a value outside the enum.
std::string_view PermissionManager::settingsAnchor(PermissionKind kind) {
  switch (kind) {
    case PermissionKind::screenRecording: return "Privacy_ScreenCapture";
    case PermissionKind::microphone: return "Privacy_Microphone";
    case PermissionKind::camera: return "Privacy_Camera";
    case PermissionKind::inputMonitoring: return "Privacy_ListenEvent";
  }
  return "Privacy_ScreenCapture";
}

PermissionStatus PermissionManager::statusFrom(CaptureAuthorization authorization) {
  switch (authorization) {
    case CaptureAuthorization::authorized: return PermissionStatus::granted;
    case CaptureAuthorization::notDetermined: return PermissionStatus::notDetermined;
    case CaptureAuthorization::restricted: return PermissionStatus::restricted;
    case CaptureAuthorization::denied: return PermissionStatus::denied;
  }
  // A value outside the enum reads as denied, so an unknown answer does not count as access.
  return PermissionStatus::denied;
}

PermissionStatus PermissionManager::status(PermissionKind kind) {
  // Without access and without a flag the answer is notDetermined; after one request the same
  // probe gives denied. With access the flag is not read at all.
  const auto flagged = [this](bool granted, std::string_view flag) {
    if (granted) return PermissionStatus::granted;
    return defaults_.boolValue(flag) ? PermissionStatus::denied : PermissionStatus::notDetermined;
  };
  switch (kind) {
    case PermissionKind::screenRecording:
      return flagged(platform_->screenCapturePreflight(), kScreenRecordingRequested);
    case PermissionKind::inputMonitoring: return flagged(platform_->listenEventPreflight(), kInputMonitoringRequested);
    case PermissionKind::microphone: return statusFrom(platform_->authorizationStatus(CaptureMedia::audio));
    case PermissionKind::camera: return statusFrom(platform_->authorizationStatus(CaptureMedia::video));
  }
  return PermissionStatus::denied;
}

// Reads the four kinds afresh, one after another, with nothing cached. It asks for nothing and
// sets no flag, so it can be repeated without changing later answers.
NativeResult<PermissionsResult> PermissionManager::checkPermissions() {
  PermissionsResult result;
  result.screenRecording = status(PermissionKind::screenRecording);
  result.microphone = status(PermissionKind::microphone);
  result.camera = status(PermissionKind::camera);
  result.inputMonitoring = status(PermissionKind::inputMonitoring);
  return result;
}

// A failed write is logged and the request goes on. The cost is that a refusal may later read as
// notDetermined, since no flag records that access was asked for.
void PermissionManager::markRequested(std::string_view key) {
  if (auto written = defaults_.setBool(key, true); !written) {
    Log::permissions().warning("Could not remember {}: {}", key, written.error());
  }
}

// Existing access returns at once and leaves the flag alone. Otherwise there are two ways to fail:
// an error when the call on the main thread could not be made, and denied when it ran and answered
// no.
NativeResult<PermissionStatus> PermissionManager::requestScreenRecording() {
  if (platform_->screenCapturePreflight()) return PermissionStatus::granted;
  // Written before the asking, so the request counts as made even if the call below fails.
  markRequested(kScreenRecordingRequested);
  auto granted = onMain([this]() -> NativeResult<bool> { return platform_->requestScreenCaptureAccess(); });
  if (!granted) return std::unexpected(granted.error());
  Log::permissions().info("Screen recording access requested (granted: {})", *granted ? 1 : 0);
  // A refusal is denied, not notDetermined, which agrees with what status() says once the flag is
  // stored.
  return *granted ? PermissionStatus::granted : PermissionStatus::denied;
}

// The same steps as for the screen, with its own flag, so asking for one kind does not make the
// other read as denied.
NativeResult<PermissionStatus> PermissionManager::requestInputMonitoring() {
  if (platform_->listenEventPreflight()) return PermissionStatus::granted;
  markRequested(kInputMonitoringRequested);
  auto granted = onMain([this]() -> NativeResult<bool> { return platform_->requestListenEventAccess(); });
  if (!granted) return std::unexpected(granted.error());
  return *granted ? PermissionStatus::granted : PermissionStatus::denied;
}

// An empty description means that the system would refuse, so the request stops with notSupported
// before anything is asked. The session platform returns the key itself, which is not empty, and
// so passes.
NativeStatus PermissionManager::checkUsageDescription(std::string_view key) {
  if (!platform_->usageDescription(key).empty()) return {};
  return fail(ErrorCode::notSupported,
              "The program's desktop entry is missing " + std::string(key) + "; the system will not allow this access");
}

NativeResult<PermissionStatus> PermissionManager::requestCaptureAccess(CaptureMedia media, std::string_view usageKey) {
  const auto current = platform_->authorizationStatus(media);
  // Only an undecided status leads to asking. Granted, denied and restricted go straight back, so
  // a refusal is not asked about again.
  if (current != CaptureAuthorization::notDetermined) return statusFrom(current);
  if (auto described = checkUsageDescription(usageKey); !described) return std::unexpected(described.error());
  auto answered = runBlocking([this, media]() -> NativeResult<bool> {
    platform_->requestAccess(media);
    // The value says just that the call returned. The user's answer is read from the platform
    // again below.
    return true;
  });
  if (!answered) return std::unexpected(answered.error());
  return statusFrom(platform_->authorizationStatus(media));
}

NativeResult<PermissionStatusResult> PermissionManager::request(const PermissionKindParams& params) {
  // The starting value is what a kind outside the enum would get, since no case would replace it.
  NativeResult<PermissionStatus> status = PermissionStatus::denied;
  switch (params.kind) {
    case PermissionKind::screenRecording: status = requestScreenRecording(); break;
    case PermissionKind::inputMonitoring: status = requestInputMonitoring(); break;
    case PermissionKind::microphone: status = requestCaptureAccess(CaptureMedia::audio, kMicrophoneUsageKey); break;
    case PermissionKind::camera: status = requestCaptureAccess(CaptureMedia::video, kCameraUsageKey); break;
  }
  if (!status) return std::unexpected(status.error());
  return PermissionStatusResult{*status};
}

// Works in two steps: a request if the kind is undecided, then the settings. The request's result
// is dropped, so the returned status speaks for the opening alone.
NativeStatus PermissionManager::openPrivacySettings(const PermissionKindParams& params) {
  const auto anchor = settingsAnchor(params.kind);
  // Ask first while the kind is undecided, so the settings show it; a failed ask is no reason not
  // to open them.
  bool undecided = false;
  // Undecided means two things here. Screen and input count whenever access is absent, even after
  // an earlier refusal, while microphone and camera count only at notDetermined, so a denied
  // camera goes straight to the settings.
  switch (params.kind) {
    case PermissionKind::screenRecording: undecided = !platform_->screenCapturePreflight(); break;
    case PermissionKind::inputMonitoring: undecided = !platform_->listenEventPreflight(); break;
    case PermissionKind::microphone:
      undecided = platform_->authorizationStatus(CaptureMedia::audio) == CaptureAuthorization::notDetermined;
      break;
    case PermissionKind::camera:
      undecided = platform_->authorizationStatus(CaptureMedia::video) == CaptureAuthorization::notDetermined;
      break;
  }
  if (undecided) (void)request(params);

  auto opened = onMain([this, anchor]() -> NativeResult<bool> { return platform_->openSettings(anchor); });
  if (!opened) return std::unexpected(opened.error());
  // The call ran but the platform reported false, which is kept apart from the error above, where
  // the call itself failed.
  if (!*opened) return fail(ErrorCode::ioError, "Settings could not be opened");
  return {};
}

}  // namespace kovane::native
