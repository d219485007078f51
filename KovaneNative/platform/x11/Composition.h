#pragma once

// Composes an area of the screen as it would look without some windows (the program's own panels):
// the desktop's picture first, then the root window's own pixels where no window stands, then every
// other window from its own Composite picture, bottom up, each cut to its shape. The desktop's
// picture under a left-out window is the root's background as the X server paints it, read through
// a window that is never shown; where the server cannot give that (a compositing manager owns the
// redirection), the wallpaper pixmap the desktop publishes (_XROOTPMAP_ID), else black.
//
// Belongs to the thread of the grabber that owns it.

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/x11/Geometry.h"

namespace kovane::native::x11 {

class Connection;
struct ScreenWindow;

class Composer {
 public:
  explicit Composer(std::shared_ptr<Connection> connection);
  ~Composer();
  Composer(const Composer&) = delete;
  Composer& operator=(const Composer&) = delete;

  // Whether the display offers Composite, RENDER and XFIXES; redirects the top-level windows once.
  bool ready();

  // The window's own picture (its Composite pixmap, border included); 0 when it has none.
  xcb_pixmap_t windowPixmap(const ScreenWindow& window);

  // Lets go of the window pictures and the desktop's picture; call when the windows changed.
  void forgetWindows();

  // Draws the area without the `leaveOut` top-levels into an off-screen pixmap of the area's size
  // and returns it. `windows` is the stacking order, bottom first.
  xcb_pixmap_t compose(const PixelRect& area, const std::vector<ScreenWindow>& windows,
                       const std::set<xcb_window_t>& leaveOut);

 private:
  struct Named {
    xcb_pixmap_t pixmap = 0;
    std::uint32_t picture = 0;
  };
  Named& namedFor(const ScreenWindow& window);
  void ensureTarget(std::int32_t width, std::int32_t height);
  void paintDesktop(const PixelRect& area);
  bool desktopFromBackground();
  bool desktopFromWallpaper();
  void releaseDesktop();

  std::shared_ptr<Connection> connection_;
  bool checked_ = false;
  bool usable_ = false;
  std::map<xcb_visualid_t, std::uint32_t> visualFormats_;
  std::uint32_t rgbFormat_ = 0;
  std::uint32_t rootPicture_ = 0;
  xcb_pixmap_t target_ = 0;
  std::uint32_t targetPicture_ = 0;
  std::int32_t targetWidth_ = 0;
  std::int32_t targetHeight_ = 0;
  std::map<xcb_window_t, Named> named_;

  // The desktop's picture, found again after every change of the windows.
  bool desktopKnown_ = false;
  std::uint32_t desktopPicture_ = 0;
  xcb_pixmap_t desktopPixmap_ = 0;     // the background window's named pixmap
  xcb_window_t backgroundWindow_ = 0;  // never shown: only its own picture is read
  bool backgroundRefused_ = false;     // another client owns the redirection
  std::int32_t backgroundWidth_ = 0;
  std::int32_t backgroundHeight_ = 0;
};

// Whether a window is one of the windows the composers paint the root's background into, made by
// this process or another one on the display (they carry a class of their own); they are never on
// screen, so they cover nothing.
bool isBackgroundWindow(const ScreenWindow& window);

}  // namespace kovane::native::x11
