#pragma once

// Reads pictures off the X screen: an area of the root window, or one window from its Composite
// pixmap (so that windows above it do not cover it). The program's own windows are left out of
// every area picture: when one of them overlaps the area, the windows below it are composed with
// XRender into an off-screen picture, in stacking order, and that picture is read instead of the
// screen. Pictures travel through MIT-SHM when the display offers it, into a segment nobody holds
// (a new one only while every other is held), so a grab never waits for a stage that still reads
// an earlier picture.
//
// A grabber belongs to one thread at a time; its connection may be shared.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/image/BgraImage.h"
#include "platform/x11/Geometry.h"

namespace kovane::native::x11 {

class Connection;

// BGRA pixels, 4 bytes a pixel; the alpha byte is undefined (screens have none). A picture read
// through shared memory has a `hold`: its buffer is not read into again while a copy of the hold
// lives, so a later stage may keep the pixels past the next grab.
struct FrameView {
  std::uint8_t* data = nullptr;
  std::int32_t stride = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::shared_ptr<const void> hold;
};

struct GrabRequest {
  enum class Kind { area, window };
  Kind kind = Kind::area;
  PixelRect area;            // area: root pixels, inside the screen
  std::uint32_t window = 0;  // window: the application window (as listed by listScreenWindows)
  bool hideMenuBar = false;  // leave the desktop's menu bar (a panel along a display's top) out too
  double scale = 1;          // pixels a point makes, for the menu bar's size
  bool showCursor = false;   // draw the pointer into the picture
};

class ScreenGrabber {
 public:
  enum class Transfer {
    sharedMemory,  // MIT-SHM required: CaptureInitializationFailed without it
    any,           // MIT-SHM when offered, else plain GetImage
  };

  static NativeResult<std::unique_ptr<ScreenGrabber>> create(std::shared_ptr<Connection> connection, Transfer transfer);
  ~ScreenGrabber();
  ScreenGrabber(const ScreenGrabber&) = delete;
  ScreenGrabber& operator=(const ScreenGrabber&) = delete;

  // One picture, valid until the next grab or, with a hold, while the hold lives. None when a
  // window target is not shown (unmapped or minimised); WindowUnavailable when it no longer exists.
  NativeResult<std::optional<FrameView>> grab(const GrabRequest& request);

  // Keeps the window arrangement between grabs until invalidateWindows (for an owner that
  // watches the root's structure events); without it every grab reads the arrangement afresh.
  void keepWindowsBetweenGrabs(bool keep);
  void invalidateWindows();

  // Whether the last area grab had to compose (an own window overlapped the area).
  bool lastGrabComposed() const;
  // Where the window of the last window grab was, in root pixels.
  std::optional<PixelRect> lastWindowBounds() const;

 private:
  struct State;
  explicit ScreenGrabber(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

using image::BgraImage;

// Whether this program may read the screen: CaptureInitializationFailed when no display answers,
// ScreenPermissionDenied "Screen recording permission has not been granted" when the display
// refuses its pixels (an untrusted client).
NativeStatus checkScreenAccess();

// Single pictures (opaque alpha) over the process's shared connection, one at a time.
NativeResult<BgraImage> grabArea(const PixelRect& area, bool showCursor);
NativeResult<BgraImage> grabMonitor(std::uint32_t monitorId, bool showCursor);
NativeResult<BgraImage> grabWindow(std::uint32_t windowId, bool showCursor);

}  // namespace kovane::native::x11
