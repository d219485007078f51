/*
 * Answers the listing, thumbnail and icon calls with a notSupported failure; the methods that take
 * full pictures are defined in Screenshots.cpp.
 */
#include "ScreenCaptureService.h"

#include "NotBuilt.h"

namespace kovane::native {

// Fails instead of returning an empty vector, so callers can tell an unavailable listing from one
// without displays.
NativeResult<std::vector<DisplayInfo>> ScreenCaptureService::enumerateDisplays() {
  return notBuilt(kScreenCapture);
}
NativeResult<DisplayAtPointerResult> ScreenCaptureService::displayAtPointer() {
  return notBuilt(kScreenCapture);
}
NativeResult<std::vector<WindowInfo>> ScreenCaptureService::enumerateWindows() {
  return notBuilt(kScreenCapture);
}
NativeResult<ThumbnailResult> ScreenCaptureService::displayThumbnail(const DisplayThumbnailParams&) {
  return notBuilt(kScreenCapture);
}
NativeResult<ThumbnailResult> ScreenCaptureService::windowThumbnail(const WindowThumbnailParams&) {
  return notBuilt(kScreenCapture);
}
NativeResult<AppIconResult> ScreenCaptureService::appIcon(const AppIconParams&) {
  return notBuilt(kScreenCapture);
}
}  // namespace kovane::native
