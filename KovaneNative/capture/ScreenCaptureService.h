#pragma once

// Displays, windows, their pictures, application icons and screenshots, and the resolution of a
// capture source into what the screen grabber reads. Stateless; any thread.
//
// Geometry in results: points, in global coordinates whose origin is the top-left corner of the
// main display. A point is `displayScale()` pixels (1 unless the desktop sets GDK_SCALE).

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/Models.h"
#include "bridge/ResultModels.h"
#include "platform/image/BgraImage.h"
#include "platform/x11/Geometry.h"

namespace kovane::native {

// One still picture of a whole display, taken so that a panel can show a frozen desktop.
struct FrozenScreen {
  image::BgraImage image;  // the display's pixels, opaque
  double pointWidth = 0;   // the display's size in points
  double pointHeight = 0;
};
using FrozenScreens = std::map<std::uint32_t, FrozenScreen>;

// One still picture of a capture source, opaque.
using CapturedImage = image::BgraImage;

// A capture source resolved against the screen as it is now.
struct ResolvedCaptureTarget {
  CaptureSource source;
  std::uint32_t displayId = 0;     // the display (display, area) or the one holding most of the window
  std::optional<Rect> sourceRect;  // area only: points from the display's top-left, clipped to it
  double pointWidth = 0;           // size of what is captured, in points
  double pointHeight = 0;
  double scale = 1;           // pixels a point
  x11::PixelRect pixels;      // what is read, in root pixels (a window's bounds at resolution)
  bool hideMenuBar = false;   // leave the desktop's menu bar out
  bool menuBarFound = false;  // with hideMenuBar: whether a menu bar is on the screen now
};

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
  // Every display, keyed by its identifier; the first failure ends it.
  static NativeResult<FrozenScreens> freezeAllDisplays(bool showCursor);

  // Checks screen access, then finds the display, window or area. DisplayUnavailable "Display N
  // is not available", WindowUnavailable "Window N is not available", InvalidRequest "Area rect is
  // empty or outside the display bounds", InvalidRequest "A camera is not a screen capture source".
  static NativeResult<ResolvedCaptureTarget> resolveTarget(const CaptureSource& source, bool excludeMenuBar);
  // Points times scale, rounded half away from zero, at least 1.
  static std::pair<std::int64_t, std::int64_t> pixelSize(const ResolvedCaptureTarget& target);
  // Whether an area's numbers can name a place on a display at all: finite, with every edge within
  // the coordinates an X screen has. An area that only reaches past its display is clipped instead.
  static bool areaWithinReach(const Rect& rect);
  // Pixels a point on this desktop.
  static double displayScale();

 private:
  static NativeResult<ThumbnailResult> thumbnail(const CaptureSource& source, std::optional<std::int64_t> maxWidth);
};

// Root pixels to global points: the origin at the main display's top-left (y downwards), or at
// its bottom-left (y upwards), the space of the pointer and the captured area inside the engine.
struct GlobalSpace {
  x11::PixelRect main;  // the main display in root pixels
  double scale = 1;

  static NativeResult<GlobalSpace> current();
  Rect topLeft(const x11::PixelRect& pixels) const;
  Rect bottomLeft(const x11::PixelRect& pixels) const;
  std::pair<double, double> bottomLeftPoint(std::int32_t rootX, std::int32_t rootY) const;
  double mainHeight() const { return main.height / scale; }
};

}  // namespace kovane::native
