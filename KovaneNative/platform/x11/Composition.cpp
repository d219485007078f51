/*
 * Builds a picture of a screen area on the X server from the windows' own redirected pixmaps, so
 * that chosen windows can be left out and what lies beneath shows instead. ready() must succeed
 * first, as it finds the picture formats the rest relies on. compose() then paints the desktop,
 * the root's uncovered pixels and the windows in turn into one reused target pixmap. Window
 * pixmaps and the desktop picture are cached between calls until forgetWindows() drops them.
 */
#include "platform/x11/Composition.h"

#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/render.h>
#include <xcb/xfixes.h>

#include <mutex>
#include <string>
#include <string_view>

#include "bridge/Log.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Properties.h"
#include "platform/x11/Windows.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {
namespace {

std::once_flag noCompositeLogged;

// One flag serves every message, so the process logs the first one only, however many composers
// fail.
void logOnce(std::string_view line) {
  std::call_once(noCompositeLogged, [&] { Log::capture().error("{}", line); });
}

// The class every composer's background window carries (WM_CLASS, instance then class), so the
// composers of other processes on the display know it too: a second recorder's background window
// is mapped above everything, and drawn as a window it would cover the whole picture.
constexpr std::string_view kBackgroundInstance = "kovane-capture-background";
constexpr std::string_view kBackgroundClass = "KovaneCaptureBackground";

}  // namespace

bool isBackgroundWindow(const ScreenWindow& window) {
  return window.className == kBackgroundClass;
}

Composer::Composer(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}

// The connection is shared and may outlive the composer, so the server's resources are freed one
// by one and the flush sends those requests out.
Composer::~Composer() {
  auto* c = connection_->raw();
  forgetWindows();
  if (targetPicture_ != 0) xcb_render_free_picture(c, targetPicture_);
  if (target_ != 0) xcb_free_pixmap(c, target_);
  if (rootPicture_ != 0) xcb_render_free_picture(c, rootPicture_);
  if (backgroundWindow_ != 0) xcb_destroy_window(c, backgroundWindow_);
  xcb_flush(c);
}

// Checks once and remembers the answer, a failure included, so a refusal is not tried again. Must
// return true before compose() or windowPixmap(), which need the redirection and the formats set
// up here.
bool Composer::ready() {
  if (checked_) return usable_;
  checked_ = true;
  if (!connection_->hasComposite() || !connection_->hasRender() || !connection_->hasXfixes()) {
    logOnce(
        "the X display has no Composite, RENDER or XFIXES extension; the program's own windows will be visible in "
        "recordings");
    return false;
  }
  auto* c = connection_->raw();
  if (!connection_->redirectTopLevels()) {
    logOnce("the X display refused window redirection; the program's own windows will be visible in recordings");
    return false;
  }
  auto formats = replyOf<xcb_render_query_pict_formats_reply_t>(c, xcb_render_query_pict_formats(c),
                                                                xcb_render_query_pict_formats_reply);
  if (!formats) return false;
  for (auto f = xcb_render_query_pict_formats_formats_iterator(formats.get()); f.rem > 0;
       xcb_render_pictforminfo_next(&f)) {
    const auto& info = *f.data;
    if (info.type != XCB_RENDER_PICT_TYPE_DIRECT) continue;
    if (info.depth == 24 && info.direct.red_mask == 0xff && info.direct.alpha_mask == 0 && rgbFormat_ == 0) {
      rgbFormat_ = info.id;
    }
  }
  for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem > 0;
       xcb_render_pictscreen_next(&s)) {
    for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem > 0; xcb_render_pictdepth_next(&d)) {
      for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem > 0; xcb_render_pictvisual_next(&v)) {
        // Remembered by visual, since a picture over a window's pixmap needs the format of that
        // window's visual.
        visualFormats_[v.data->visual] = v.data->format;
      }
    }
  }
  usable_ = rgbFormat_ != 0;
  return usable_;
}

// Names the window's current pixmap on first use and returns the cached entry after that. The
// server gives a window a new pixmap when it is resized or mapped again, while a cached name keeps
// the old one, so forgetWindows() has to run before the new contents can be seen.
Composer::Named& Composer::namedFor(const ScreenWindow& window) {
  auto& n = named_[window.topLevel];
  if (n.pixmap != 0) return n;
  auto* c = connection_->raw();
  n.pixmap = xcb_generate_id(c);
  if (!accepted(c, xcb_composite_name_window_pixmap_checked(c, window.topLevel, n.pixmap))) {
    n.pixmap = 0;
    return n;
  }
  // A window whose visual has no known format keeps its pixmap but gets no picture: windowPixmap()
  // still serves it, and compose() does not draw it.
  const auto format = visualFormats_.find(window.visual);
  if (format != visualFormats_.end()) {
    n.picture = xcb_generate_id(c);
    const std::uint32_t mode = XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS;
    xcb_render_create_picture(c, n.picture, n.pixmap, format->second, XCB_RENDER_CP_SUBWINDOW_MODE, &mode);
  }
  return n;
}

xcb_pixmap_t Composer::windowPixmap(const ScreenWindow& window) {
  return namedFor(window).pixmap;
}

// Drops the desktop too, so the next compose() names everything afresh. The background window and
// the target stay.
void Composer::forgetWindows() {
  auto* c = connection_->raw();
  for (auto& [window, n] : named_) {
    if (n.picture != 0) xcb_render_free_picture(c, n.picture);
    if (n.pixmap != 0) xcb_free_pixmap(c, n.pixmap);
  }
  named_.clear();
  releaseDesktop();
}

// Reuses the target while the size stays the same; a change frees the pixmap, so an id returned
// earlier by compose() is then no longer valid. Both sides must be 1 to 65535, as X carries them
// in 16 bits and refuses an empty pixmap.
void Composer::ensureTarget(std::int32_t width, std::int32_t height) {
  if (target_ != 0 && targetWidth_ == width && targetHeight_ == height) return;
  auto* c = connection_->raw();
  if (targetPicture_ != 0) xcb_render_free_picture(c, targetPicture_);
  if (target_ != 0) xcb_free_pixmap(c, target_);
  target_ = xcb_generate_id(c);
  xcb_create_pixmap(c, 24, target_, connection_->root(), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height));
  targetPicture_ = xcb_generate_id(c);
  xcb_render_create_picture(c, targetPicture_, target_, rgbFormat_, 0, nullptr);
  targetWidth_ = width;
  targetHeight_ = height;
  if (rootPicture_ == 0) {
    rootPicture_ = xcb_generate_id(c);
    const std::uint32_t mode = XCB_SUBWINDOW_MODE_CLIP_BY_CHILDREN;
    const auto format = visualFormats_.find(connection_->screen()->root_visual);
    xcb_render_create_picture(c, rootPicture_, connection_->root(),
                              format != visualFormats_.end() ? format->second : rgbFormat_,
                              XCB_RENDER_CP_SUBWINDOW_MODE, &mode);
  }
}

// After desktopFromWallpaper() desktopPixmap_ is still 0, since that pixmap belongs to whoever set
// the wallpaper: only the picture over it is freed here.
void Composer::releaseDesktop() {
  auto* c = connection_->raw();
  if (desktopPicture_ != 0) xcb_render_free_picture(c, desktopPicture_);
  if (desktopPixmap_ != 0) xcb_free_pixmap(c, desktopPixmap_);
  desktopPicture_ = 0;
  desktopPixmap_ = 0;
  desktopKnown_ = false;
}

// The root's background as the server paints it, through a window of our own that takes its
// parent's background (ParentRelative) and is redirected by hand: the server paints it into its own
// picture and never onto the screen, and with no input shape it takes no clicks.
bool Composer::desktopFromBackground() {
  if (backgroundRefused_) return false;
  auto* c = connection_->raw();
  const xcb_window_t root = connection_->root();
  auto geometry = replyOf<xcb_get_geometry_reply_t>(c, xcb_get_geometry(c, root), xcb_get_geometry_reply);
  if (!geometry) return false;
  if (backgroundWindow_ == 0) {
    const xcb_window_t window = xcb_generate_id(c);
    // Values follow the order of the mask bits: the background first, then override-redirect,
    // which keeps a window manager from framing or moving the window.
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, 0, 0, geometry->width, geometry->height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, connection_->screen()->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    // Redirected before it is mapped: done later, the window could show on the screen for a
    // moment.
    if (!accepted(c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_MANUAL))) {
      // A compositing manager redirects every window itself.
      xcb_destroy_window(c, window);
      // Not tried again by this composer; paintDesktop() falls back on the wallpaper pixmap.
      backgroundRefused_ = true;
      return false;
    }
    const xcb_xfixes_region_t none = xcb_generate_id(c);
    xcb_xfixes_create_region(c, none, 0, nullptr);
    xcb_xfixes_set_window_shape_region(c, window, XCB_SHAPE_SK_INPUT, 0, 0, none);
    xcb_xfixes_destroy_region(c, none);
    const auto pid = static_cast<std::uint32_t>(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, connection_->atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    // Marked before it is mapped, so no window list ever finds it shown without its mark.
    std::string windowClass(kBackgroundInstance);
    windowClass.push_back('\0');
    windowClass.append(kBackgroundClass);
    windowClass.push_back('\0');
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(windowClass.size()), windowClass.data());
    xcb_map_window(c, window);
    backgroundWindow_ = window;
    backgroundWidth_ = geometry->width;
    backgroundHeight_ = geometry->height;
  } else if (backgroundWidth_ != geometry->width || backgroundHeight_ != geometry->height) {
    const std::uint32_t size[] = {geometry->width, geometry->height};
    xcb_configure_window(c, backgroundWindow_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    backgroundWidth_ = geometry->width;
    backgroundHeight_ = geometry->height;
  }
  // Painted afresh: the background may have changed since.
  xcb_clear_area(c, 0, backgroundWindow_, 0, 0, 0, 0);
  // Named after any resize, since that gives the window a new pixmap.
  desktopPixmap_ = xcb_generate_id(c);
  if (!accepted(c, xcb_composite_name_window_pixmap_checked(c, backgroundWindow_, desktopPixmap_))) {
    desktopPixmap_ = 0;
    return false;
  }
  const auto format = visualFormats_.find(connection_->screen()->root_visual);
  desktopPicture_ = xcb_generate_id(c);
  xcb_render_create_picture(c, desktopPicture_, desktopPixmap_,
                            format != visualFormats_.end() ? format->second : rgbFormat_, 0, nullptr);
  return true;
}

// The wallpaper most desktops and wallpaper setters leave on the root window.
bool Composer::desktopFromWallpaper() {
  auto* c = connection_->raw();
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    const auto ids = property(*connection_, connection_->root(), connection_->atom(name), 1).cardinals();
    if (ids.empty() || ids.front() == 0) continue;
    auto geometry = replyOf<xcb_get_geometry_reply_t>(c, xcb_get_geometry(c, ids.front()), xcb_get_geometry_reply);
    // The id may be left over from a program that has gone, in which case the geometry request
    // fails. The depth must equal the root's because the picture is created with the root visual's
    // format.
    if (!geometry || geometry->depth != connection_->screen()->root_depth) continue;
    const auto format = visualFormats_.find(connection_->screen()->root_visual);
    const std::uint32_t picture = xcb_generate_id(c);
    // A pixmap smaller than the screen is tiled: at 256 pixels wide, column 300 reads column 44.
    const std::uint32_t repeat = XCB_RENDER_REPEAT_NORMAL;
    if (!accepted(c, xcb_render_create_picture_checked(c, picture, ids.front(),
                                                       format != visualFormats_.end() ? format->second : rgbFormat_,
                                                       XCB_RENDER_CP_REPEAT, &repeat))) {
      continue;
    }
    desktopPicture_ = picture;
    return true;
  }
  return false;
}

void Composer::paintDesktop(const PixelRect& area) {
  auto* c = connection_->raw();
  if (!desktopKnown_) {
    // Set before the search, so one that finds nothing is not repeated for each picture;
    // releaseDesktop() clears it.
    desktopKnown_ = true;
    if (!desktopFromBackground()) desktopFromWallpaper();
  }
  if (desktopPicture_ != 0) {
    // The desktop picture starts at the root's origin, so the area's corner serves as the source
    // offset.
    xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, desktopPicture_, XCB_NONE, targetPicture_,
                         static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y), 0, 0, 0, 0,
                         static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height));
    return;
  }
  const xcb_render_color_t black{0, 0, 0, 0xffff};
  const xcb_rectangle_t whole{0, 0, static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height)};
  xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, targetPicture_, black, 1, &whole);
}

// Returns the composer's own pixmap, which the next call paints over. Windows are painted in list
// order, later over earlier, so the list must run from the bottom of the stack to the top.
xcb_pixmap_t Composer::compose(const PixelRect& area, const std::vector<ScreenWindow>& windows,
                               const std::set<xcb_window_t>& leaveOut) {
  auto* c = connection_->raw();
  ensureTarget(area.width, area.height);
  paintDesktop(area);

  // Each window's shape in root pixels: a shaped window (rounded corners, strokes on a clear
  // layer) covers only its shape.
  struct Shaped {
    const ScreenWindow* window;
    xcb_xfixes_region_t region;
  };
  std::vector<Shaped> shaped;
  const xcb_xfixes_region_t covered = xcb_generate_id(c);
  xcb_xfixes_create_region(c, covered, 0, nullptr);
  for (const auto& w : windows) {
    if (!w.viewable || isBackgroundWindow(w) || intersection(w.topLevelBounds, area).empty()) continue;
    const xcb_xfixes_region_t region = xcb_generate_id(c);
    xcb_xfixes_create_region_from_window(c, region, w.topLevel, XCB_SHAPE_SK_BOUNDING);
    // A window's shape is counted from inside its border, while topLevelBounds starts at the
    // border's outer edge: with bounds at 100 and a border of 2, the shape starts at -2 and moves
    // by 102 to 100.
    xcb_xfixes_translate_region(c, region, static_cast<std::int16_t>(w.topLevelBounds.x + w.border),
                                static_cast<std::int16_t>(w.topLevelBounds.y + w.border));
    // Left-out windows count as covered too, so the root's pixels are not copied into their place.
    xcb_xfixes_union_region(c, covered, region, covered);
    shaped.push_back({&w, region});
  }

  // The root's own pixels show only where no window stands: under a window they are that window's.
  const xcb_rectangle_t whole{static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                              static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height)};
  const xcb_xfixes_region_t open = xcb_generate_id(c);
  xcb_xfixes_create_region(c, open, 1, &whole);
  xcb_xfixes_subtract_region(c, open, covered, open);
  // Moves regions from root pixels to target pixels: with area.x at 1920, a window at 2000 lands
  // at 80.
  const auto originX = static_cast<std::int16_t>(-area.x);
  const auto originY = static_cast<std::int16_t>(-area.y);
  xcb_xfixes_set_picture_clip_region(c, targetPicture_, open, originX, originY);
  xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, rootPicture_, XCB_NONE, targetPicture_,
                       static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y), 0, 0, 0, 0,
                       static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(area.height));
  xcb_xfixes_destroy_region(c, open);
  xcb_xfixes_destroy_region(c, covered);

  for (const auto& [window, region] : shaped) {
    const auto& w = *window;
    // The part of the window inside the area. A window at x 1900 in an area from 1920 is read from
    // its column 20 and drawn at column 0.
    const auto r = intersection(w.topLevelBounds, area);
    // Nothing is drawn for a left-out window, so the desktop or the windows below it stay visible.
    const std::uint32_t picture = leaveOut.contains(w.topLevel) ? 0 : namedFor(w).picture;
    if (picture != 0) {
      xcb_xfixes_set_picture_clip_region(c, targetPicture_, region, originX, originY);
      // Windows of depth 32 carry alpha to blend with; the others replace what is below.
      const std::uint8_t op = w.depth == 32 ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC;
      xcb_render_composite(c, op, picture, XCB_NONE, targetPicture_,
                           static_cast<std::int16_t>(r.x - w.topLevelBounds.x),
                           static_cast<std::int16_t>(r.y - w.topLevelBounds.y), 0, 0,
                           static_cast<std::int16_t>(r.x - area.x), static_cast<std::int16_t>(r.y - area.y),
                           static_cast<std::uint16_t>(r.width), static_cast<std::uint16_t>(r.height));
    }
    xcb_xfixes_destroy_region(c, region);
  }
  // The clip stays on the picture between calls; left in place, it would confine the next
  // paintDesktop() to the last shape.
  xcb_xfixes_set_picture_clip_region(c, targetPicture_, XCB_NONE, 0, 0);
  return target_;
}

}  // namespace kovane::native::x11
