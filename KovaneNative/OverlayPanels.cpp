/*
 * Three process-wide panel services whose operations fail with notSupported and the kPanels
 * sentence, ignoring their arguments and changing no state. Each shared() goes through one
 * template that creates the instance on first use.
 */
#include "OverlayPanels.h"

#include "NotBuilt.h"

namespace kovane::native {
namespace {

// Each T gets its own static pointer, set once even when threads race to the first call. The
// object is never deleted, so references stay usable during static destruction.
template <class T>
T& sharedInstance() {
  static T* instance = new T();
  return *instance;
}

}  // namespace

DesktopCover& DesktopCover::shared() {
  return sharedInstance<DesktopCover>();
}
NativeResult<bool> DesktopCover::setHidden(bool) {
  return notBuilt(kPanels);
}

ScrollCaptureSession& ScrollCaptureSession::shared() {
  return sharedInstance<ScrollCaptureSession>();
}
NativeStatus ScrollCaptureSession::start(const CaptureSource&, FrameCapture) {
  return notBuilt(kPanels);
}
NativeResult<ScreenshotResult> ScrollCaptureSession::finish(const std::string&, ImageFormat) {
  return notBuilt(kPanels);
}
NativeStatus ScrollCaptureSession::cancel() {
  return notBuilt(kPanels);
}

TeleprompterController& TeleprompterController::shared() {
  return sharedInstance<TeleprompterController>();
}
NativeStatus TeleprompterController::show(const TeleprompterParams&) {
  return notBuilt(kPanels);
}
NativeStatus TeleprompterController::setRecordingPaused(bool) {
  return notBuilt(kPanels);
}
NativeStatus TeleprompterController::hide() {
  return notBuilt(kPanels);
}

}  // namespace kovane::native
