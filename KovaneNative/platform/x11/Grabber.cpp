/*
 * Reads a screen area or a single window from the X server into 32-bit pixel views. A grab
 * refreshes the window list unless it may be kept, picks its source (the root window, a composed
 * pixmap or the window's own pixmap), copies the pixels through shared memory or a plain image
 * reply, and draws the pointer last. A shared-memory view reserves its segment until its last hold
 * goes, while a plain view points into a buffer that the next read overwrites. The free functions
 * run single grabs through one cached grabber under a lock and return independent copies.
 */
#include "platform/x11/Grabber.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "bridge/Log.h"
#include "platform/x11/Composition.h"
#include "platform/x11/Connection.h"
#include "platform/x11/MenuBar.h"
#include "platform/x11/Monitors.h"
#include "platform/x11/OwnWindows.h"
#include "platform/x11/Windows.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {
namespace {

// Plane mask for the image requests: with every bit set, no colour bits are masked out.
constexpr std::uint32_t kAllPlanes = ~0u;

// Draws the pointer's image (premultiplied ARGB) over the picture whose top-left is `origin`.
void drawCursor(const xcb_xfixes_get_cursor_image_reply_t* cursor, FrameView& view, std::int32_t originX,
                std::int32_t originY) {
  const auto* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor);
  // The reply gives the position of the hot spot, not of the image corner. With x 500, xhot 4 and
  // originX 400, the image starts at column 96 of the view.
  const std::int32_t left = cursor->x - cursor->xhot - originX;
  const std::int32_t top = cursor->y - cursor->yhot - originY;
  for (std::int32_t row = 0; row < cursor->height; ++row) {
    const std::int32_t y = top + row;
    // The pointer may hang over an edge of the view or lie wholly outside it; rows and columns out
    // of range are skipped before any write.
    if (y < 0 || y >= view.height) continue;
    std::uint8_t* line = view.data + static_cast<std::ptrdiff_t>(y) * view.stride;
    for (std::int32_t col = 0; col < cursor->width; ++col) {
      const std::int32_t x = left + col;
      if (x < 0 || x >= view.width) continue;
      const std::uint32_t argb = pixels[row * cursor->width + col];
      const std::uint32_t alpha = argb >> 24;
      if (alpha == 0) continue;
      std::uint8_t* px = line + x * 4;
      const std::uint32_t keep = 255 - alpha;
      // The source is already multiplied by its alpha, so only the background is scaled; adding
      // 127 rounds the division. With alpha 128, source 100 and background 200, keep is 127, the
      // background contributes 100 and the result is 200. The fourth byte stays as it was.
      px[0] = static_cast<std::uint8_t>((argb & 0xff) + (px[0] * keep + 127) / 255);
      px[1] = static_cast<std::uint8_t>(((argb >> 8) & 0xff) + (px[1] * keep + 127) / 255);
      px[2] = static_cast<std::uint8_t>(((argb >> 16) & 0xff) + (px[2] * keep + 127) / 255);
    }
  }
}

void logOnce(std::once_flag& flag, std::string_view line) {
  std::call_once(flag, [&] { Log::capture().error("{}", line); });
}

// Shared by every grabber in the process, so the warning appears once however many recordings run
// into it.
std::once_flag noWindowPixmapLogged;

// A shared memory segment the X server writes pictures into. It outlives its grabber while a
// picture in it is held; the connection stays open for as long.
struct SharedSegment {
  // Held so that the destructor can still detach from the server after the grabber has let go of
  // its own reference.
  std::shared_ptr<Connection> connection;
  xcb_shm_seg_t id = 0;
  std::uint8_t* address = nullptr;
  std::size_t size = 0;
  std::atomic<bool> held{false};

  ~SharedSegment() {
    // The id stays 0 when the server's attach failed; then only the local mapping is undone. The
    // flush matters because a detach request could otherwise sit in the output buffer.
    if (id != 0) {
      xcb_shm_detach(connection->raw(), id);
      xcb_flush(connection->raw());
    }
    if (address != nullptr) shmdt(address);
  }

  static NativeResult<std::shared_ptr<SharedSegment>> make(const std::shared_ptr<Connection>& connection,
                                                           std::size_t size) {
    const int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmId < 0) return fail(ErrorCode::captureInitializationFailed, "Could not allocate shared memory for frames");
    auto* address = static_cast<std::uint8_t*>(shmat(shmId, nullptr, 0));
    // shmat reports failure as -1, not null. The segment must be removed here, since System V
    // memory otherwise stays allocated after the process ends.
    if (address == reinterpret_cast<std::uint8_t*>(-1)) {
      shmctl(shmId, IPC_RMID, nullptr);
      return fail(ErrorCode::captureInitializationFailed, "Could not attach shared memory for frames");
    }
    auto segment = std::make_shared<SharedSegment>();
    segment->connection = connection;
    segment->address = address;
    segment->size = size;
    auto* c = connection->raw();
    const xcb_shm_seg_t id = xcb_generate_id(c);
    // Waits for the server's answer, so the server has attached before the segment is marked for
    // removal below. The final 0 means not read-only, because the server writes into it.
    const bool attached = accepted(c, xcb_shm_attach_checked(c, id, static_cast<std::uint32_t>(shmId), 0));
    // Marked for removal at once: the segment goes away with the last user, even after a crash.
    shmctl(shmId, IPC_RMID, nullptr);
    if (!attached) {
      return fail(ErrorCode::captureInitializationFailed, "The X server could not attach the shared frame memory");
    }
    segment->id = id;
    return segment;
  }

  // A hold on this segment's picture; the segment is free again once every copy is gone.
  static std::shared_ptr<const void> hold(const std::shared_ptr<SharedSegment>& segment) {
    segment->held.store(true, std::memory_order_relaxed);
    // The deleter does not free the address. It captures the segment, which keeps the memory
    // mapped while a picture is in use, and clears the flag when the last copy goes.
    return std::shared_ptr<const void>(segment->address, [segment](const void*) {
      // Release: the holder's reads of the pixels come before the next write into them.
      segment->held.store(false, std::memory_order_release);
    });
  }
};

}  // namespace

struct ScreenGrabber::State {
  std::shared_ptr<Connection> connection;
  bool shm = false;

  // MIT-SHM segments, or the buffer a plain GetImage is copied into.
  std::vector<std::shared_ptr<SharedSegment>> segments;
  // Refilled by each plain read, so a view into it is valid only until the next one.
  std::vector<std::uint8_t> copyBuffer;

  std::unique_ptr<Composer> composer;
  bool keepWindows = false;
  // Only consulted when keepWindows is set; otherwise each grab lists the windows again.
  bool windowsValid = false;
  std::vector<ScreenWindow> windows;
  // The menu bar among `windows`, found once for each arrangement that a grab hiding it reads.
  std::set<xcb_window_t> menuBar;
  bool menuBarValid = false;
  bool lastComposed = false;
  std::optional<PixelRect> lastWindowBounds;

  ~State() {
    composer.reset();
    segments.clear();  // a held one goes when its last hold does
  }

  // A segment of at least `size` bytes that nobody holds; free ones too small for it are let go.
  NativeResult<std::shared_ptr<SharedSegment>> freeSegment(std::size_t size) {
    for (const auto& segment : segments) {
      // The acquire pairs with the release in the hold's deleter, so the holder has finished
      // reading before the server writes here again.
      if (segment->size >= size && !segment->held.load(std::memory_order_acquire)) return segment;
    }
    // Held segments stay listed even when too small. Given two of 4,000,000 bytes, one of them
    // held, a request for 8,000,000 drops the free one; the other goes when a later search without
    // a fit finds it released.
    std::erase_if(segments, [&](const auto& segment) {
      return segment->size < size && !segment->held.load(std::memory_order_acquire);
    });
    auto made = SharedSegment::make(connection, size);
    if (!made) return std::unexpected(made.error());
    segments.push_back(*made);
    return *made;
  }

  // A read the server refused (a size or place the screen no longer has) is a failure, never an
  // empty picture: the recording must not stand still on it.
  static std::unexpected<NativeError> unreadable() {
    return std::unexpected(NativeError(ErrorCode::captureInitializationFailed, "the screen could not be read"));
  }

  // Reads w x h pixels at (x, y) of a drawable.
  NativeResult<std::optional<FrameView>> read(xcb_drawable_t drawable, std::int32_t x, std::int32_t y, std::int32_t w,
                                              std::int32_t h) {
    auto* c = connection->raw();
    // Rows of 32-bit pixels need no padding, so 1920 x 1080 takes 8,294,400 bytes and the stride
    // is w * 4.
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    if (shm) {
      auto segment = freeSegment(size);
      if (!segment) return std::unexpected(segment.error());
      auto reply = replyOf<xcb_shm_get_image_reply_t>(
          c,
          xcb_shm_get_image(c, drawable, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                            static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), kAllPlanes,
                            XCB_IMAGE_FORMAT_Z_PIXMAP, (*segment)->id, 0),
          xcb_shm_get_image_reply);
      if (!reply) return unreadable();
      // The reply comes after the server has written the pixels, so the view is complete. The hold
      // is taken only now, which leaves the segment free if the read fails.
      return FrameView{(*segment)->address, w * 4, w, h, SharedSegment::hold(*segment)};
    }
    auto reply = replyOf<xcb_get_image_reply_t>(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                      kAllPlanes),
        xcb_get_image_reply);
    if (!reply) return unreadable();
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply.get()));
    // Checked before copying, so a short reply cannot make the copy run past its end.
    if (length < size) return unreadable();
    // Copied because the reply and its pixels are freed when this method returns.
    copyBuffer.assign(xcb_get_image_data(reply.get()), xcb_get_image_data(reply.get()) + size);
    return FrameView{copyBuffer.data(), w * 4, w, h};
  }

  NativeStatus refreshWindows() {
    if (keepWindows && windowsValid) return {};
    // Window pictures belong to the old arrangement, since a resized window gets a new pixmap, so
    // they are dropped before the new list is read.
    composer->forgetWindows();
    auto list = listScreenWindows(*connection);
    if (!list) return std::unexpected(list.error());
    windows = std::move(*list);
    windowsValid = true;
    // The cached ids were picked from the previous list and have to be looked up again.
    menuBarValid = false;
    return {};
  }

  const std::set<xcb_window_t>& findMenuBar(double scale) {
    if (menuBarValid) return menuBar;
    std::vector<PixelRect> displays;
    // Failing to list the monitors does not fail the grab; the search then runs with no displays.
    if (auto monitors = listMonitors(*connection)) {
      for (const auto& monitor : *monitors) displays.push_back(monitor.bounds);
    }
    menuBar = menuBarWindows(windows, displays, scale, static_cast<std::int32_t>(getpid()));
    menuBarValid = true;
    return menuBar;
  }

  // Reads straight from the root window unless a window to be left out touches the area; only then
  // is the costlier composition done.
  NativeResult<std::optional<FrameView>> grabArea(const GrabRequest& request) {
    lastComposed = false;
    std::set<xcb_window_t> leaveOut;
    if (auto ok = refreshWindows(); !ok) return std::unexpected(ok.error());
    const auto cover = desktopCoverWindows();
    static const std::set<xcb_window_t> kNoMenuBar;
    const auto& menuBar = request.hideMenuBar ? findMenuBar(request.scale) : kNoMenuBar;
    for (const auto& w : windows) {
      // Windows outside the area cannot show in it, so they do not force a composition.
      if (!w.viewable || intersection(w.topLevelBounds, request.area).empty()) continue;
      if (isOwnWindow(w, cover) || menuBar.contains(w.topLevel)) leaveOut.insert(w.topLevel);
    }
    // When the composer is not ready, the grab still succeeds from the root window, with the
    // unwanted windows visible in it.
    if (!leaveOut.empty() && composer->ready()) {
      lastComposed = true;
      const xcb_pixmap_t composed = composer->compose(request.area, windows, leaveOut);
      // The composed pixmap is only as large as the area, so reading starts at its own corner
      // rather than at root coordinates.
      return read(composed, 0, 0, request.area.width, request.area.height);
    }
    return read(connection->root(), request.area.x, request.area.y, request.area.width, request.area.height);
  }

  NativeResult<std::optional<FrameView>> grabWindow(const GrabRequest& request) {
    if (auto ok = refreshWindows(); !ok) return std::unexpected(ok.error());
    const auto* window = findWindow(windows, request.window);
    if (window == nullptr) {
      return fail(ErrorCode::windowUnavailable, "Window " + std::to_string(request.window) + " is not available");
    }
    // An existing window with nothing to show gives an empty optional, not an error, so callers
    // can tell it from a window that is gone.
    if (!window->viewable || window->hidden || window->bounds.empty()) return std::optional<FrameView>{};
    const auto& b = window->bounds;
    lastWindowBounds = b;
    if (composer->ready()) {
      if (const xcb_pixmap_t own = composer->windowPixmap(*window); own != 0) {
        // The pixmap covers the whole top-level window, border included. With bounds.x 110 and
        // topLevelBounds.x 100, reading starts at column 10.
        return read(own, b.x - window->topLevelBounds.x, b.y - window->topLevelBounds.y, b.width, b.height);
      }
    }
    logOnce(noWindowPixmapLogged,
            "a window's own picture is not available; windows in front of a recorded window will cover it");
    const auto* screen = connection->screen();
    // The server refuses to read beyond the root window, so the part off screen is cut away: a
    // window at x -50 with width 200 yields 150 columns from x 0.
    const auto visible = intersection(b, {0, 0, screen->width_in_pixels, screen->height_in_pixels});
    if (visible.empty()) return std::optional<FrameView>{};
    return read(connection->root(), visible.x, visible.y, visible.width, visible.height);
  }
};

NativeResult<std::unique_ptr<ScreenGrabber>> ScreenGrabber::create(std::shared_ptr<Connection> connection,
                                                                   Transfer transfer) {
  // Every depth we read must use 32 bits a pixel, which is what BGRA consumers expect.
  const auto* setup = xcb_get_setup(connection->raw());
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
    if ((f.data->depth == 24 || f.data->depth == 32) && f.data->bits_per_pixel != 32) {
      return fail(ErrorCode::captureInitializationFailed, "The X display does not use 32-bit pixels");
    }
  }
  // Transfer::any goes on without MIT-SHM and uses plain image replies; shared memory is still
  // used wherever the display offers it.
  if (transfer == Transfer::sharedMemory && !connection->hasShm()) {
    return fail(ErrorCode::captureInitializationFailed,
                "The X display does not offer the MIT-SHM extension (shared memory), which recording needs");
  }
  auto state = std::make_unique<State>();
  state->connection = std::move(connection);
  state->shm = state->connection->hasShm();
  state->composer = std::make_unique<Composer>(state->connection);
  return std::unique_ptr<ScreenGrabber>(new ScreenGrabber(std::move(state)));
}

ScreenGrabber::ScreenGrabber(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete, because deleting it through the unique_ptr requires that.
ScreenGrabber::~ScreenGrabber() = default;

NativeResult<std::optional<FrameView>> ScreenGrabber::grab(const GrabRequest& request) {
  auto& s = *state_;
  auto* c = s.connection->raw();
  // The pointer's image is asked for before the picture, so both come back in one wait; the
  // server answers in order, so it is the pointer of the picture's moment.
  std::optional<xcb_xfixes_get_cursor_image_cookie_t> cursorAsked;
  if (request.showCursor && s.connection->hasXfixes()) cursorAsked = xcb_xfixes_get_cursor_image(c);
  NativeResult<std::optional<FrameView>> out =
      request.kind == GrabRequest::Kind::window ? s.grabWindow(request) : s.grabArea(request);
  XcbReply<xcb_xfixes_get_cursor_image_reply_t> cursor;
  // Collected even if the grab failed, so the reply does not stay queued in the connection. If it
  // is missing, the picture is returned without a pointer.
  if (cursorAsked)
    cursor = replyOf<xcb_xfixes_get_cursor_image_reply_t>(c, *cursorAsked, xcb_xfixes_get_cursor_image_reply);
  // A lost connection makes any request fail, so it replaces the more specific error that the read
  // reported.
  if (!out && s.connection->broken()) return fail(ErrorCode::captureInitializationFailed, std::string(kNoDisplay));
  if (out && *out && cursor) {
    std::int32_t originX = request.area.x;
    std::int32_t originY = request.area.y;
    if (request.kind == GrabRequest::Kind::window) {
      // Uses the list the grab itself has just read, so the pointer is placed against the same
      // window position.
      if (const auto* w = findWindow(s.windows, request.window)) {
        originX = w->bounds.x;
        originY = w->bounds.y;
      }
    }
    drawCursor(cursor.get(), **out, originX, originY);
  }
  return out;
}

// Also drops the current list, so the next grab reads a new one. While keeping is on, the owner
// must call invalidateWindows() when windows change, or grabs go on using old positions.
void ScreenGrabber::keepWindowsBetweenGrabs(bool keep) {
  state_->keepWindows = keep;
  state_->windowsValid = false;
}

void ScreenGrabber::invalidateWindows() {
  state_->windowsValid = false;
}

bool ScreenGrabber::lastGrabComposed() const {
  return state_->lastComposed;
}

std::optional<PixelRect> ScreenGrabber::lastWindowBounds() const {
  return state_->lastWindowBounds;
}

namespace {

std::mutex singleGrabLock;

// Packs the rows without stride gaps and sets each alpha byte to 255, since the fourth byte of a
// depth 24 pixel carries no defined value.
BgraImage opaqueCopy(const FrameView& view) {
  BgraImage image;
  image.width = view.width;
  image.height = view.height;
  image.pixels.resize(static_cast<std::size_t>(view.width) * static_cast<std::size_t>(view.height) * 4);
  for (std::int32_t row = 0; row < view.height; ++row) {
    std::uint8_t* out = image.pixels.data() + static_cast<std::size_t>(row) * view.width * 4;
    std::memcpy(out, view.data + static_cast<std::ptrdiff_t>(row) * view.stride,
                static_cast<std::size_t>(view.width) * 4);
    for (std::int32_t x = 0; x < view.width; ++x) out[x * 4 + 3] = 0xff;
  }
  return image;
}

NativeResult<BgraImage> grabOnce(GrabRequest request) {
  auto connection = Connection::shared();
  if (!connection) return std::unexpected(connection.error());
  // Guards the cached grabber below and is held until the pixels are copied, because the next grab
  // may reuse the memory behind the view.
  std::lock_guard guard(singleGrabLock);
  // One grabber for as long as the shared connection lives, so its memory is set up once.
  static std::shared_ptr<Connection> grabberConnection;
  static std::unique_ptr<ScreenGrabber> grabber;
  // After the shared connection has been replaced, the pointers differ and the grabber is rebuilt.
  // It is reset first, so if creation fails it stays null and the next call tries again.
  if (!grabber || grabberConnection != *connection) {
    grabber.reset();
    auto made = ScreenGrabber::create(*connection, ScreenGrabber::Transfer::any);
    if (!made) return std::unexpected(made.error());
    grabber = std::move(*made);
    grabberConnection = *connection;
  }
  auto view = grabber->grab(request);
  // Nobody reads this connection's events; drop the ones this grab caused.
  while (xcb_generic_event_t* event = xcb_poll_for_event((*connection)->raw())) std::free(event);
  if (!view) return std::unexpected(view.error());
  // A single picture has no later frame to wait for, so a window with nothing to show becomes an
  // error here.
  if (!*view) {
    return fail(ErrorCode::windowUnavailable, "Window " + std::to_string(request.window) + " is not available");
  }
  return opaqueCopy(**view);
}

}  // namespace

// Tests access by reading the one pixel at the root's corner. A refusal on a live connection is
// reported as missing permission, one on a broken connection as a missing display.
NativeStatus checkScreenAccess() {
  auto connection = Connection::shared();
  if (!connection) return std::unexpected(connection.error());
  auto* c = (*connection)->raw();
  auto image = replyOf<xcb_get_image_reply_t>(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, (*connection)->root(), 0, 0, 1, 1, kAllPlanes),
      xcb_get_image_reply);
  if (image) return {};
  if ((*connection)->broken()) return fail(ErrorCode::captureInitializationFailed, std::string(kNoDisplay));
  return fail(ErrorCode::screenPermissionDenied, "Screen recording permission has not been granted");
}

NativeResult<BgraImage> grabArea(const PixelRect& area, bool showCursor) {
  GrabRequest request;
  request.area = area;
  request.showCursor = showCursor;
  return grabOnce(request);
}

// Lists the monitors on each call, so the id of one unplugged since then gives displayUnavailable
// instead of its old bounds.
NativeResult<BgraImage> grabMonitor(std::uint32_t monitorId, bool showCursor) {
  auto monitors = listMonitors();
  if (!monitors) return std::unexpected(monitors.error());
  for (const auto& monitor : *monitors) {
    if (monitor.id == monitorId) return grabArea(monitor.bounds, showCursor);
  }
  return fail(ErrorCode::displayUnavailable, "Display " + std::to_string(monitorId) + " is not available");
}

NativeResult<BgraImage> grabWindow(std::uint32_t windowId, bool showCursor) {
  GrabRequest request;
  request.kind = GrabRequest::Kind::window;
  request.window = windowId;
  request.showCursor = showCursor;
  return grabOnce(request);
}

}  // namespace kovane::native::x11
