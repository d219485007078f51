#include "ScreenCaptureService.h"

// Screenshots, single pictures of a source and frozen screens.

#include "NotBuilt.h"

namespace kovane::native {

NativeResult<ScreenshotResult> ScreenCaptureService::takeScreenshot(const TakeScreenshotParams&) {
  return notBuilt(kScreenCapture);
}
NativeResult<CapturedImage> ScreenCaptureService::captureImage(const CaptureSource&, bool) {
  return notBuilt(kScreenCapture);
}
NativeResult<FrozenScreens> ScreenCaptureService::freezeAllDisplays(bool) {
  return notBuilt(kScreenCapture);
}

}  // namespace kovane::native
