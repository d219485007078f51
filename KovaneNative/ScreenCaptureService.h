#pragma once

// Displays, windows, their pictures, application icons and screenshots.

#include <cstdint>
#include <map>
#include <vector>

#include "Models.h"
#include "ResultModels.h"

namespace kovane::native {

// One still picture of a whole display, taken so that a panel can show a frozen desktop.
struct FrozenScreen {};
using FrozenScreens = std::map<std::uint32_t, FrozenScreen>;

// One still picture of a capture source.
struct CapturedImage {};

struct ScreenCaptureService {
  static NativeResult<std::vector<DisplayInfo>> enumerateDisplays();
  static NativeResult<DisplayAtPointerResult> displayAtPointer();
  static NativeResult<std::vector<WindowInfo>> enumerateWindows();
  static NativeResult<ThumbnailResult> displayThumbnail(const DisplayThumbnailParams& params);
  static NativeResult<ThumbnailResult> windowThumbnail(const WindowThumbnailParams& params);
  static NativeResult<AppIconResult> appIcon(const AppIconParams& params);
  static NativeResult<ScreenshotResult> takeScreenshot(const TakeScreenshotParams& params);
  // One picture of the source, with the pointer drawn when asked.
  static NativeResult<CapturedImage> captureImage(const CaptureSource& source, bool showCursor);
  // Every display, without the cursor.
  static NativeResult<FrozenScreens> freezeAllDisplays(bool showCursor);
};

}  // namespace kovane::native
