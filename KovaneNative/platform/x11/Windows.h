#pragma once

// The windows on the X screen, from the bottom of the stacking order to the top: every top-level
// child of the root with the application window it holds (a window manager's frame holds one;
// without a window manager the top-level is the application window). Names, classes and process
// ids come from EWMH and ICCCM: _NET_WM_NAME (else WM_NAME), WM_CLASS, _NET_WM_PID,
// _NET_WM_WINDOW_TYPE and _NET_WM_STATE; with an EWMH window manager only windows it manages
// (_NET_CLIENT_LIST_STACKING) count as application windows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/NativeError.h"
#include "platform/x11/Geometry.h"

namespace kovane::native::x11 {

class Connection;

enum class WindowKind { normal, dialog, dock, desktop, popup, other };

struct ScreenWindow {
  std::uint32_t topLevel = 0;  // the child of the root (frame or window)
  std::uint32_t client = 0;    // the application's window; equals topLevel without a frame
  PixelRect topLevelBounds;    // root pixels, border included
  std::int32_t border = 0;     // the top-level's border width
  PixelRect bounds;            // the application window, root pixels
  bool viewable = false;       // mapped with all its ancestors
  bool hidden = false;         // _NET_WM_STATE_HIDDEN (minimised)
  bool overrideRedirect = false;
  bool managed = false;  // an application window the window manager (if any) manages
  WindowKind kind = WindowKind::other;
  std::uint8_t depth = 24;
  std::uint32_t visual = 0;  // the top-level's visual
  std::string title;
  std::string instanceName;  // WM_CLASS instance
  std::string className;     // WM_CLASS class
  std::int32_t pid = 0;      // 0 when the window does not say
};

NativeResult<std::vector<ScreenWindow>> listScreenWindows();
NativeResult<std::vector<ScreenWindow>> listScreenWindows(Connection& connection);

// The entry whose application window or top-level is `id`.
const ScreenWindow* findWindow(const std::vector<ScreenWindow>& windows, std::uint32_t id);

}  // namespace kovane::native::x11
