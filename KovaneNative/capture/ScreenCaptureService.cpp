/*
 * Lists displays and windows in points, resolves a capture source into the root pixels to read,
 * and makes thumbnails and application icons as base64 text. The listings and resolveTarget check
 * screen access first, then read the monitors as they are at that moment and convert root pixels
 * with the desktop's scale. A thumbnail passes through resolveTarget, one full-size grab, scaling
 * and JPEG encoding. The window and bundle identifiers that enumerateWindows gives out are what
 * resolveTarget and appIcon compare against later, so both sides must derive them in the same way.
 * Nothing is remembered between calls, so a source that went away after it was listed comes back
 * as an error.
 */
#include "capture/ScreenCaptureService.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "bridge/Base64.h"
#include "bridge/Log.h"
#include "platform/ffmpeg/ImageScale.h"
#include "platform/image/ImageCodec.h"
#include "platform/x11/Grabber.h"
#include "platform/x11/MenuBar.h"
#include "platform/x11/Monitors.h"
#include "platform/x11/OwnWindows.h"
#include "platform/x11/Pointer.h"
#include "platform/x11/WindowIcon.h"
#include "platform/x11/Windows.h"
#include "platform/xdg/DesktopEntries.h"

namespace kovane::native {
namespace {

// In points, so the limit grows with the scale: at scale 2 a window must be at least 80 pixels in
// both directions to be listed.
constexpr std::int64_t kMinWindowPoints = 40;

// Access comes before the listing, so that a refusal reaches the caller with its own error.
NativeResult<std::vector<x11::Monitor>> monitorsWithAccess() {
  if (auto access = x11::checkScreenAccess(); !access) return std::unexpected(access.error());
  return x11::listMonitors();
}

// The result points into the caller's vector and is valid only while that vector lives unchanged;
// null when no monitor has the identifier.
const x11::Monitor* monitorById(const std::vector<x11::Monitor>& monitors, std::uint32_t id) {
  for (const auto& monitor : monitors) {
    if (monitor.id == id) return &monitor;
  }
  return nullptr;
}

// The application identifier of a window: its WM_CLASS class (else instance), with every
// character outside letters, digits, "-", "." and "_" made a "-".
std::string bundleIdFor(const x11::ScreenWindow& window) {
  // Both names can be empty for a window known only by its process, and the identifier is then
  // empty too.
  const std::string& name = !window.className.empty() ? window.className : window.instanceName;
  std::string id;
  for (const char ch : name) {
    // A plain char may be negative for bytes above 127, and std::isalnum is undefined for such
    // values.
    const auto c = static_cast<unsigned char>(ch);
    // UTF-8 continuation bytes have the form 10xxxxxx. In the C locale "Café" ends in C3 A9: C3
    // gives the "-", A9 is skipped, and the result is "Caf-" with one dash, not two.
    if ((c & 0xC0) == 0x80) continue;  // the rest of a character already made a "-"
    id += std::isalnum(c) || c == '-' || c == '.' || c == '_' ? ch : '-';
  }
  // What is kept is plain ASCII in the C locale, so the cut can't split a character.
  if (id.size() > 255) id.resize(255);
  return id;
}

// Prefers the name in the desktop entry. The fallback is the raw class or instance, without the
// character replacement bundleIdFor does, so it is for display and not for matching.
std::string appNameFor(const x11::ScreenWindow& window) {
  if (auto app = xdg::desktopAppForWindowClass(window.instanceName, window.className); app && !app->name.empty()) {
    return app->name;
  }
  return !window.className.empty() ? window.className : window.instanceName;
}

// Shrinks but never enlarges: the width is the smaller of the picture's own and the limit, and the
// height follows the proportions. A 1920 x 1080 picture with the default limit of 480 becomes 480
// x 270.
NativeResult<ThumbnailResult> thumbnailOf(const x11::BgraImage& picture, std::optional<std::int64_t> maxWidth) {
  const std::int64_t limit = maxWidth.value_or(480);
  if (limit < 1 || limit > 8192) return fail(ErrorCode::invalidRequest, "max_width must be in 1...8192");
  const std::int64_t pw = picture.width;
  const std::int64_t ph = picture.height;
  const std::int64_t width = std::max<std::int64_t>(1, std::min(pw, limit));
  // A very flat picture would round to no height at all: 4000 x 3 at width 480 gives 0.36, which
  // rounds to 0 and is raised to 1. The inner maximum keeps an empty picture from dividing by
  // zero.
  const std::int64_t height =
      std::max<std::int64_t>(1, std::llround(static_cast<double>(width) * ph / std::max<std::int64_t>(pw, 1)));
  // Points either into the picture or into `scaled`, which is declared outside the branch because
  // the encoder reads through this pointer after the branch has ended.
  const std::uint8_t* pixels = picture.pixels.data();
  std::vector<std::uint8_t> scaled;
  if (width != pw || height != ph) {
    auto resized = ffmpeg::scaleBgra(picture.pixels.data(), picture.width, picture.height, picture.width * 4,
                                     static_cast<int>(width), static_cast<int>(height));
    if (!resized) return fail(ErrorCode::internal, "Image encoding failed");
    scaled = std::move(*resized);
    pixels = scaled.data();
  }
  // The fourth byte of each pixel is passed as padding, so whatever the grab left there has no
  // effect on the JPEG.
  auto jpeg = image::encode({pixels, static_cast<int>(width), static_cast<int>(height),
                             static_cast<std::size_t>(width) * 4, image::PixelFormat::bgrx},
                            image::ImageKind::jpeg, 80);
  if (!jpeg) return fail(ErrorCode::internal, "Image encoding failed");
  return ThumbnailResult{base64Encode(*jpeg), width, height};
}

}  // namespace

double ScreenCaptureService::displayScale() {
  // The desktop says how many pixels make a point through GDK_SCALE; X itself has no such notion.
  if (const char* value = std::getenv("GDK_SCALE"); value != nullptr) {
    // Text that doesn't start with a number gives 0 and falls through to 1, and a fraction is cut
    // off, so "1.5" counts as 1.
    const int scale = std::atoi(value);
    if (scale >= 1 && scale <= 8) return scale;
  }
  return 1;
}

// Takes a snapshot: the origin is the primary monitor's corner at this moment, so a value kept
// while monitors are rearranged converts to the old origin. Unlike the listings it makes no access
// check of its own.
NativeResult<GlobalSpace> GlobalSpace::current() {
  auto monitors = x11::listMonitors();
  if (!monitors) return std::unexpected(monitors.error());
  const auto* main = x11::primaryMonitor(*monitors);
  if (main == nullptr) return fail(ErrorCode::displayUnavailable, "No displays are available");
  return GlobalSpace{main->bounds, ScreenCaptureService::displayScale()};
}

// Places left of or above the main display come out negative. With the main display at root x 1920
// and scale 2, root x 2120 becomes 100 and root x 0 becomes -960.
Rect GlobalSpace::topLeft(const x11::PixelRect& pixels) const {
  return {(pixels.x - main.x) / scale, (pixels.y - main.y) / scale, pixels.width / scale, pixels.height / scale};
}

// The y returned is the rectangle's lower edge, measured up from the main display's bottom. On a
// main display 1080 points high, a rectangle at y 100 and 200 high gives 1080 - 300 = 780.
Rect GlobalSpace::bottomLeft(const x11::PixelRect& pixels) const {
  const Rect r = topLeft(pixels);
  return {r.x, mainHeight() - (r.y + r.height), r.width, r.height};
}

// A point has no height to subtract, so only the y axis is turned: the main display's top row maps
// to mainHeight().
std::pair<double, double> GlobalSpace::bottomLeftPoint(std::int32_t rootX, std::int32_t rootY) const {
  return {(rootX - main.x) / scale, mainHeight() - (rootY - main.y) / scale};
}

NativeResult<std::vector<DisplayInfo>> ScreenCaptureService::enumerateDisplays() {
  auto monitors = monitorsWithAccess();
  if (!monitors) return std::unexpected(monitors.error());
  const auto* main = x11::primaryMonitor(*monitors);
  const GlobalSpace space{main->bounds, displayScale()};
  std::vector<DisplayInfo> out;
  for (const auto& monitor : *monitors) {
    DisplayInfo info;
    info.id = monitor.id;
    info.name = monitor.name;
    info.frame = space.topLeft(monitor.bounds);
    info.pixelWidth = monitor.bounds.width;
    info.pixelHeight = monitor.bounds.height;
    // The whole-number size is rounded from the frame, which keeps its fraction: 1366 pixels at
    // scale 3 make a frame 455.33 wide and a width of 455.
    info.width = std::max<std::int64_t>(1, std::llround(info.frame.width));
    info.height = std::max<std::int64_t>(1, std::llround(info.frame.height));
    info.scaleFactor = space.scale;
    info.refreshRate = monitor.refreshRate;
    info.isMain = monitor.primary;
    out.push_back(std::move(info));
  }
  return out;
}

// Starts from the main display and replaces it only when the pointer can be read and lies on a
// monitor, so an unreadable pointer is not an error. The identifier is 0 when there is no primary
// monitor either.
NativeResult<DisplayAtPointerResult> ScreenCaptureService::displayAtPointer() {
  auto monitors = x11::listMonitors();
  if (!monitors) return std::unexpected(monitors.error());
  const auto* main = x11::primaryMonitor(*monitors);
  std::uint32_t id = main != nullptr ? main->id : 0;
  if (auto pointer = x11::queryPointer()) {
    if (auto under = x11::monitorAt(*monitors, pointer->x, pointer->y)) id = under->id;
  }
  return DisplayAtPointerResult{id};
}

NativeResult<std::vector<WindowInfo>> ScreenCaptureService::enumerateWindows() {
  auto monitors = monitorsWithAccess();
  if (!monitors) return std::unexpected(monitors.error());
  auto windows = x11::listScreenWindows();
  if (!windows) return std::unexpected(windows.error());
  const auto* main = x11::primaryMonitor(*monitors);
  const GlobalSpace space{main->bounds, displayScale()};
  // Used to leave this process's own windows out of the list.
  const auto self = static_cast<std::int32_t>(getpid());
  std::vector<WindowInfo> out;
  for (const auto& w : *windows) {
    const bool ordinary = w.kind == x11::WindowKind::normal || w.kind == x11::WindowKind::dialog;
    // A process identifier or either class name is enough to tie a window to an application; with
    // none of them there is nothing to name it by.
    const bool owned = w.pid != 0 || !w.className.empty() || !w.instanceName.empty();
    const Rect frame = space.topLeft(w.bounds);
    if (!w.managed || !ordinary || !w.viewable || w.hidden || !owned || w.pid == self) continue;
    if (frame.width < kMinWindowPoints || frame.height < kMinWindowPoints) continue;
    WindowInfo info;
    // resolveTarget accepts only this client identifier, so the listing must not give out any
    // other one for the window.
    info.id = w.client;
    info.title = w.title;
    info.appName = appNameFor(w);
    info.bundleId = bundleIdFor(w);
    info.pid = w.pid;
    info.frame = frame;
    const auto display = x11::monitorOverlapping(*monitors, w.bounds);
    // A window that overlaps no monitor, for example one moved wholly off screen, is assigned to
    // the main display.
    info.displayId = display ? display->id : main->id;
    info.scaleFactor = space.scale;
    // True without a further test, because hidden and unviewable windows were skipped above.
    info.isOnScreen = true;
    out.push_back(std::move(info));
  }
  return out;
}

// Sets `pixels`, the root rectangle to read, together with the size in points. Windows return
// first; displays and areas share the monitor lookup and the menu bar search, and areas are then
// clipped to that monitor.
NativeResult<ResolvedCaptureTarget> ScreenCaptureService::resolveTarget(const CaptureSource& source,
                                                                        bool excludeMenuBar) {
  // Comes before the access check, so a camera source gets this answer even where the screen can't
  // be read.
  if (source.type == CaptureSource::Type::camera || source.type == CaptureSource::Type::device) {
    return fail(ErrorCode::invalidRequest, "A camera is not a screen capture source");
  }
  auto monitors = monitorsWithAccess();
  if (!monitors) return std::unexpected(monitors.error());
  ResolvedCaptureTarget target;
  target.source = source;
  target.scale = displayScale();
  // This branch returns before the menu bar is considered, so hideMenuBar stays false for a window
  // even when excludeMenuBar is set.
  if (source.type == CaptureSource::Type::window) {
    auto windows = x11::listScreenWindows();
    if (!windows) return std::unexpected(windows.error());
    const auto* w = x11::findWindow(*windows, source.windowId);
    // Comparing the client again holds the caller to the identifier enumerateWindows gave,
    // whatever else findWindow may match on. Hidden, unviewable and empty windows are refused
    // because there would be no picture to read.
    if (w == nullptr || w->client != source.windowId || !w->viewable || w->hidden || w->bounds.empty()) {
      return fail(ErrorCode::windowUnavailable, "Window " + std::to_string(source.windowId) + " is not available");
    }
    target.pixels = w->bounds;
    target.pointWidth = w->bounds.width / target.scale;
    target.pointHeight = w->bounds.height / target.scale;
    const auto display = x11::monitorOverlapping(*monitors, w->bounds);
    target.displayId = display ? display->id : x11::primaryMonitor(*monitors)->id;
    return target;
  }
  const auto* monitor = monitorById(*monitors, source.displayId);
  if (monitor == nullptr) {
    return fail(ErrorCode::displayUnavailable, "Display " + std::to_string(source.displayId) + " is not available");
  }
  target.displayId = monitor->id;
  target.hideMenuBar = excludeMenuBar;
  // Neither a failed window listing nor a missing menu bar stops the resolution: the target is
  // still returned, with menuBarFound false and a line in the log.
  if (excludeMenuBar) {
    if (auto windows = x11::listScreenWindows()) {
      std::vector<x11::PixelRect> displays;
      for (const auto& m : *monitors) displays.push_back(m.bounds);
      target.menuBarFound = !x11::menuBarWindows(*windows, displays, target.scale, getpid()).empty();
    }
    if (!target.menuBarFound) Log::capture().error("the menu bar wasn't found among the windows; it will be recorded");
  }
  const double displayWidth = monitor->bounds.width / target.scale;
  const double displayHeight = monitor->bounds.height / target.scale;
  if (source.type == CaptureSource::Type::display) {
    target.pixels = monitor->bounds;
    target.pointWidth = displayWidth;
    target.pointHeight = displayHeight;
    return target;
  }
  // Must precede the clipping, since NaN compares false with everything and would pass through
  // std::max. Both corners are tested, so it works before the rectangle's sign is put right.
  if (!areaWithinReach(source.rect)) {
    return fail(ErrorCode::invalidRequest, "Area rect is empty or outside the display bounds");
  }
  Rect r = source.rect;
  // A rectangle dragged leftwards or upwards has a negative size. Moving the origin keeps the
  // ground it covers: x 300 with width -100 becomes x 200 with width 100.
  if (r.width < 0) {
    r.x += r.width;
    r.width = -r.width;
  }
  if (r.height < 0) {
    r.y += r.height;
    r.height = -r.height;
  }
  // Clips in points from the display's top-left. An area at x -50 and 200 wide keeps 0 to 150, so
  // it shrinks instead of sliding into view.
  const double left = std::max(r.x, 0.0);
  const double top = std::max(r.y, 0.0);
  const double right = std::min(r.x + r.width, displayWidth);
  const double bottom = std::min(r.y + r.height, displayHeight);
  // An area wholly beside the display ends with its right edge left of its left edge, and this
  // same test refuses it. What remains must be at least 2 points each way.
  if (!std::isfinite(left + top + right + bottom) || right - left < 2 || bottom - top < 2) {
    return fail(ErrorCode::invalidRequest, "Area rect is empty or outside the display bounds");
  }
  target.sourceRect = Rect{left, top, right - left, bottom - top};
  target.pointWidth = right - left;
  target.pointHeight = bottom - top;
  // Whole pixels inside the display: the area's edges rounded outwards would read past it.
  const auto px = static_cast<std::int32_t>(std::lround(left * target.scale));
  const auto py = static_cast<std::int32_t>(std::lround(top * target.scale));
  const auto pr = static_cast<std::int32_t>(std::lround(right * target.scale));
  const auto pb = static_cast<std::int32_t>(std::lround(bottom * target.scale));
  // Sizes come from the rounded edges and not from a rounded width, so areas that touch share one
  // boundary. At scale 2, 10.3 to 20.3 points is 20.6 to 40.6, read as pixels 21 to 41. The
  // monitor's origin turns them into root coordinates.
  target.pixels = {monitor->bounds.x + px, monitor->bounds.y + py, std::max(1, pr - px), std::max(1, pb - py)};
  return target;
}

bool ScreenCaptureService::areaWithinReach(const Rect& r) {
  // X coordinates are 16-bit: no screen reaches further, in pixels or in points.
  constexpr double kReach = 32767;
  // Negative edges pass as long as they are within reach, because an area may start left of or
  // above its display and is clipped later.
  for (const double edge : {r.x, r.y, r.x + r.width, r.y + r.height}) {
    if (!std::isfinite(edge) || std::abs(edge) > kReach) return false;
  }
  return std::isfinite(r.width) && std::isfinite(r.height);
}

// Computed from the size in points, not from target.pixels, so an area can differ by a pixel. At
// scale 1, an area from 0.3 to 10.7 is read as pixels 0 to 11, while its 10.4 points round to 10.
std::pair<std::int64_t, std::int64_t> ScreenCaptureService::pixelSize(const ResolvedCaptureTarget& target) {
  return {std::max<std::int64_t>(1, std::llround(target.pointWidth * target.scale)),
          std::max<std::int64_t>(1, std::llround(target.pointHeight * target.scale))};
}

// A display's or a window's thumbnail: the source resolved first, then the width checked, then
// one picture at full size shrunk to the width.
NativeResult<ThumbnailResult> ScreenCaptureService::thumbnail(const CaptureSource& source,
                                                              std::optional<std::int64_t> maxWidth) {
  auto target = resolveTarget(source, false);
  if (!target) return std::unexpected(target.error());
  // thumbnailOf tests the same range, but only once it has a picture; testing here spares the
  // grab.
  if (maxWidth && (*maxWidth < 1 || *maxWidth > 8192)) {
    return fail(ErrorCode::invalidRequest, "max_width must be in 1...8192");
  }
  // A window is grabbed by its identifier, a display by the rectangle just resolved. The pointer
  // is left out of both.
  auto picture = source.type == CaptureSource::Type::window ? x11::grabWindow(source.windowId, false)
                                                            : x11::grabArea(target->pixels, false);
  if (!picture) {
    // The window can close between the resolution and the grab; that keeps its own code, while
    // other failures become a failed screenshot.
    if (picture.error().code == ErrorCode::windowUnavailable) return std::unexpected(picture.error());
    return fail(ErrorCode::screenshotFailed, "Thumbnail capture failed: " + picture.error().message);
  }
  return thumbnailOf(*picture, maxWidth);
}

NativeResult<ThumbnailResult> ScreenCaptureService::displayThumbnail(const DisplayThumbnailParams& params) {
  CaptureSource source;
  source.type = CaptureSource::Type::display;
  source.displayId = params.displayId;
  return thumbnail(source, params.maxWidth);
}

NativeResult<ThumbnailResult> ScreenCaptureService::windowThumbnail(const WindowThumbnailParams& params) {
  CaptureSource source;
  source.type = CaptureSource::Type::window;
  source.windowId = params.windowId;
  return thumbnail(source, params.maxWidth);
}

// Tries three places in turn: the icon named by the application's desktop entry, an icon named
// like the bundle identifier itself, and last the icon a window of that class carries.
NativeResult<AppIconResult> ScreenCaptureService::appIcon(const AppIconParams& params) {
  const std::int64_t size = params.size.value_or(64);
  if (size < 1 || size > 1024) return fail(ErrorCode::invalidRequest, "size must be in 1...1024");
  const int side = static_cast<int>(size);
  // The bundle identifier of a window is its class (see enumerateWindows); find a window of it
  // for the class and instance as the desktop entry knows them.
  std::string instance = params.bundleId;
  std::string className = params.bundleId;
  if (auto windows = x11::listScreenWindows()) {
    // The identifier can't be turned back into a class, since "My App" and "My-App" both give
    // "My-App". So each window's identifier is derived again and compared, and the first match
    // supplies the real names. With no match, the identifier stands in for both.
    for (const auto& w : *windows) {
      if (bundleIdFor(w) == params.bundleId) {
        instance = w.instanceName;
        className = w.className;
        break;
      }
    }
  }
  std::optional<image::BgraImage> icon;
  if (auto app = xdg::desktopAppForWindowClass(instance, className)) icon = xdg::loadIcon(app->icon, side);
  if (!icon) icon = xdg::loadIcon(params.bundleId, side);
  if (!icon) {
    if (auto own = x11::windowIconForClass(className, side)) {
      // Scaled to exactly the square asked for; an icon that isn't square is stretched to fit.
      auto scaled = ffmpeg::scaleBgra(own->pixels.data(), own->width, own->height, own->width * 4, side, side);
      if (!scaled) return fail(ErrorCode::internal, "Could not create icon bitmap");
      icon = image::BgraImage{side, side, std::move(*scaled)};
    }
  }
  if (!icon) return fail(ErrorCode::invalidRequest, "No application found for the bundle identifier");
  // Encoded with its alpha channel, unlike the thumbnails, so the icon's transparent parts survive
  // in the PNG.
  auto png = image::encode({icon->pixels.data(), icon->width, icon->height, static_cast<std::size_t>(icon->width) * 4,
                            image::PixelFormat::bgra},
                           image::ImageKind::png);
  if (!png) return fail(ErrorCode::internal, "Could not encode icon PNG");
  return AppIconResult{base64Encode(*png)};
}

}  // namespace kovane::native
