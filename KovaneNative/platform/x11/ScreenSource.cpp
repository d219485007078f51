#include "platform/x11/ScreenSource.h"

#include <poll.h>
#include <pthread.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xfixes.h>
#include <xxhash.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "bridge/Log.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Grabber.h"
#include "platform/x11/Monitors.h"
#include "platform/x11/Pointer.h"
#include "platform/x11/Windows.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {
namespace {

using capture::SourceStop;

// A grab that fails this many times in a row ends the recording: once may be a window or a
// display changing under the grab, three times is a screen that can no longer be read.
constexpr int kFailedGrabsToStop = 3;
// The monitors are read again this often (and on every RandR notification): a monitor removed
// with `xrandr --delmonitor` comes with no notification at all.
constexpr auto kDisplayCheck = std::chrono::seconds(1);
// How much sooner than a frame time after the last picture a change may already be taken.
constexpr auto kEarlyGrace = std::chrono::milliseconds(4);
// The longest a wait for the X server lasts, so that a stop is seen soon.
constexpr std::int64_t kLongestWaitMs = 100;

// What a picture shows, told in 64 bits: equal for equal pixels. (The fourth byte a screen leaves
// undefined can only make equal pictures look different, never the other way round.)
std::uint64_t fingerprintOf(const FrameView& view) {
  const std::size_t row = static_cast<std::size_t>(view.width) * 4;
  const auto seed = (static_cast<std::uint64_t>(view.width) << 32) | static_cast<std::uint32_t>(view.height);
  if (static_cast<std::size_t>(view.stride) == row) {
    return XXH3_64bits_withSeed(view.data, row * static_cast<std::size_t>(view.height), seed);
  }
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
  if (!state || XXH3_64bits_reset_withSeed(state.get(), seed) != XXH_OK) return 0;
  for (std::int32_t y = 0; y < view.height; ++y) {
    XXH3_64bits_update(state.get(), view.data + static_cast<std::ptrdiff_t>(y) * view.stride, row);
  }
  return XXH3_64bits_digest(state.get());
}

// Owned by its thread once started; start and stop come from the session's caller.
class ScreenSource final : public capture::VideoSource {
 public:
  explicit ScreenSource(const ScreenSourceSettings& settings) : settings_(settings), area_(settings.area) {}
  ~ScreenSource() override { stop(); }

  NativeStatus start(SampleHandler onSample, StopHandler onStop) override {
    auto opened = Connection::open();
    if (!opened) return std::unexpected(opened.error());
    connection_ = std::shared_ptr<Connection>(std::move(*opened));
    if (!connection_->hasDamage()) {
      return fail(ErrorCode::captureInitializationFailed,
                  "The X display does not offer the DAMAGE extension, which recording needs to see the screen change");
    }
    auto grabber = ScreenGrabber::create(connection_, ScreenGrabber::Transfer::sharedMemory);
    if (!grabber) return std::unexpected(grabber.error());
    grabber_ = std::move(*grabber);
    grabber_->keepWindowsBetweenGrabs(true);
    if (auto ok = watch(); !ok) return ok;
    onSample_ = std::move(onSample);
    onStop_ = std::move(onStop);
    thread_ = std::jthread([this](std::stop_token stopping) { run(stopping); });
    return {};
  }

  void stop() override {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
  }

 private:
  // Chooses the events this source lives on.
  NativeStatus watch() {
    auto* c = connection_->raw();
    const xcb_window_t root = connection_->root();
    const std::uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootEvents);
    xcb_drawable_t damaged = root;
    if (settings_.kind == ScreenSourceSettings::Kind::window) {
      auto windows = listScreenWindows(*connection_);
      if (!windows) return std::unexpected(windows.error());
      const auto* target = findWindow(*windows, settings_.window);
      if (target == nullptr) {
        return fail(ErrorCode::windowUnavailable, "Window " + std::to_string(settings_.window) + " is not available");
      }
      const std::uint32_t windowEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
      xcb_change_window_attributes(c, target->client, XCB_CW_EVENT_MASK, &windowEvents);
      damaged = target->client;
    }
    // Every drawing is told with its place, so one the last picture already holds, or one outside
    // the recorded area, is no reason for another.
    damage_ = xcb_generate_id(c);
    if (!accepted(c, xcb_damage_create_checked(c, damage_, damaged, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES))) {
      return fail(ErrorCode::captureInitializationFailed, "The screen's changes could not be watched");
    }
    if (connection_->hasRandr15()) {
      xcb_randr_select_input(c, root,
                             XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
    }
    if (connection_->hasXfixes()) {
      xcb_xfixes_select_cursor_input(c, root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    }
    xcb_flush(c);
    if (settings_.kind == ScreenSourceSettings::Kind::area) {
      auto monitors = listMonitors(*connection_);
      if (!monitors) return std::unexpected(monitors.error());
      for (const auto& monitor : *monitors) {
        if (monitor.id == settings_.displayId) monitor_ = startMonitor_ = monitor.bounds;
      }
    }
    return {};
  }

  struct Pending {
    bool damaged = false;
    bool cursorChanged = false;
    bool monitorsChanged = false;
    std::optional<SourceStop> stop;
  };

  Pending readEvents() {
    Pending pending;
    auto* c = connection_->raw();
    while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
      XcbReply<xcb_generic_event_t> event(raw);
      const std::uint8_t type = event->response_type & 0x7f;
      if (type == 0) continue;  // a request that raced a window going away
      if (type == connection_->damageEventBase() + XCB_DAMAGE_NOTIFY) {
        pending.damaged = pending.damaged || changesPicture(*reinterpret_cast<xcb_damage_notify_event_t*>(event.get()));
      } else if (connection_->hasXfixes() && type == connection_->xfixesEventBase() + XCB_XFIXES_CURSOR_NOTIFY) {
        pending.cursorChanged = true;
      } else if (connection_->hasRandr15() && (type == connection_->randrEventBase() + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                                               type == connection_->randrEventBase() + XCB_RANDR_NOTIFY)) {
        pending.monitorsChanged = true;
      } else if (type == XCB_DESTROY_NOTIFY) {
        const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event.get());
        grabber_->invalidateWindows();
        pending.damaged = true;
        if (settings_.kind == ScreenSourceSettings::Kind::window && destroyed->window == settings_.window) {
          pending.stop = SourceStop{SourceStop::Kind::windowGone, "the window was closed"};
        }
      } else if (type == XCB_CONFIGURE_NOTIFY || type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY ||
                 type == XCB_CREATE_NOTIFY || type == XCB_REPARENT_NOTIFY || type == XCB_CIRCULATE_NOTIFY ||
                 type == XCB_GRAVITY_NOTIFY) {
        grabber_->invalidateWindows();
        pending.damaged = true;
      }
    }
    return pending;
  }

  // Whether a drawing changed what the next picture shows: it was done after the last picture was
  // taken (the server stamps an event with the last request of ours it had handled, and the grab
  // followed the subtract) and, for an area, within it.
  bool changesPicture(const xcb_damage_notify_event_t& notify) const {
    if (armed_) {
      const auto since = static_cast<std::int16_t>(static_cast<std::uint16_t>(notify.sequence - *armed_));
      if (since < 0) return false;
    }
    if (settings_.kind == ScreenSourceSettings::Kind::window) return true;
    const PixelRect drawn{notify.area.x, notify.area.y, notify.area.width, notify.area.height};
    return !intersection(drawn, area_).empty();
  }

  // The recorded display as it is now: gone ends the recording; a new size or place moves the
  // area with it (the whole display, or the same part of it), and the pictures, of another size
  // now, are fitted into the movie's size.
  std::optional<SourceStop> checkDisplay() {
    if (settings_.kind != ScreenSourceSettings::Kind::area) return std::nullopt;
    auto monitors = listMonitors(*connection_);
    if (!monitors) return SourceStop{SourceStop::Kind::other, "the X server connection was lost"};
    const Monitor* found = nullptr;
    for (const auto& monitor : *monitors) {
      if (monitor.id == settings_.displayId) found = &monitor;
    }
    if (found == nullptr) return SourceStop{SourceStop::Kind::displayGone, "the display was disconnected"};
    const PixelRect& now = found->bounds;
    if (now.x == monitor_.x && now.y == monitor_.y && now.width == monitor_.width && now.height == monitor_.height) {
      return std::nullopt;
    }
    PixelRect area = now;
    if (!settings_.wholeDisplay) {
      // The same place on the display, as much of it as the display still shows.
      area = intersection({now.x + settings_.area.x - startMonitor_.x, now.y + settings_.area.y - startMonitor_.y,
                           settings_.area.width, settings_.area.height},
                          now);
    }
    if (area.empty()) {
      return SourceStop{SourceStop::Kind::displayGone, "the recorded area is no longer on the display"};
    }
    Log::capture().info("the recorded display is now {}x{} at {},{}; the movie keeps its size", now.width, now.height,
                        now.x, now.y);
    monitor_ = now;
    area_ = area;
    grabber_->invalidateWindows();
    return std::nullopt;
  }

  // Waits for the X server's next event, at most until `until`.
  void waitForEvents(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd fd{xcb_get_file_descriptor(connection_->raw()), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(std::min<std::int64_t>(left.count() + 1, kLongestWaitMs)));
  }

  // A picture is taken as soon as the screen changes, once a frame time has nearly passed since the
  // last one, so that every picture of a video playing at the recording's rate is taken once,
  // whatever the phase between the two clocks. Without changes, the pointer is looked at once a
  // frame time (a moving pointer is a new picture too).
  void run(std::stop_token stopping) {
    pthread_setname_np(pthread_self(), "kovane-screen");
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / std::max(settings_.fps, 1));
    // A little under a frame time: a change that comes a moment early is not held back a whole frame.
    const auto spacing = interval - std::min<Clock::duration>(kEarlyGrace, interval / 4);
    auto nextTick = Clock::now();
    std::optional<Clock::time_point> lastGrab;
    bool changed = false;              // the screen changed and has not been taken since
    Clock::time_point changedSince{};  // when it did
    bool cursorChanged = false;
    bool justGrabbed = false;  // no event has been read since the last picture
    bool first = true;
    std::optional<PointerState> lastPointer;
    int failedGrabs = 0;
    auto nextDisplayCheck = Clock::now() + kDisplayCheck;
    auto* c = connection_->raw();
    while (!stopping.stop_requested()) {
      const Pending pending = readEvents();
      const auto now = Clock::now();
      // A change found right after a picture happened while it was being taken.
      if (pending.damaged && !changed) {
        changed = true;
        changedSince = justGrabbed && lastGrab ? *lastGrab : now;
      }
      justGrabbed = false;
      cursorChanged = cursorChanged || pending.cursorChanged;
      std::optional<SourceStop> stop = pending.stop;
      if (!stop && (pending.monitorsChanged || now >= nextDisplayCheck)) {
        nextDisplayCheck = now + kDisplayCheck;
        stop = checkDisplay();
      }
      if (!stop && connection_->broken())
        stop = SourceStop{SourceStop::Kind::other, "the X server connection was lost"};
      if (stop) {
        onStop_(*stop);
        return;
      }

      const bool tick = now >= nextTick;
      if (tick) nextTick = nextTick + interval > now ? nextTick + interval : now + interval;
      const auto allowedAt = lastGrab ? *lastGrab + spacing : now;
      const bool due = first || changed || (settings_.showCursor && cursorChanged) || (failedGrabs > 0 && tick);
      if (now < allowedAt || (!due && !tick)) {
        waitForEvents(due ? allowedAt : std::min(nextTick, nextDisplayCheck));
        continue;
      }
      // Nothing changed on the screen: the pointer decides, once a frame time. Moved where it is
      // drawn, it makes a new picture; moved where it is not, or with a button changed, the last
      // picture is taken again, so the cursor track follows it.
      if (!due) {
        const auto pointer = PointerQuery(*connection_).answer();
        const bool pointerMoved = pointer.has_value() != lastPointer.has_value() ||
                                  (pointer && (pointer->x != lastPointer->x || pointer->y != lastPointer->y));
        const bool buttonsChanged = pointer && lastPointer && pointer->buttons != lastPointer->buttons;
        lastPointer = pointer;
        if (!pointerMoved && !buttonsChanged) continue;
        if (!settings_.showCursor || !pointerMoved) {
          sameScreen();
          continue;
        }
      }
      // Frame times that passed while a change waited for this thread are the pictures it missed.
      std::uint32_t missed = 0;
      if (changed) {
        const auto since = std::max(changedSince, allowedAt);
        if (now - since > interval) missed = static_cast<std::uint32_t>((now - since) / interval);
      }
      // Drawings the server handles from here on come after this picture was taken, or while it
      // was; the region the damage has gathered goes with them.
      armed_ = static_cast<std::uint16_t>(xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE).sequence);

      // When a picture is due anyway, the pointer's answer is taken after the grab, so the query
      // and the grab share one wait for the server.
      PointerQuery pointerQuery(*connection_);
      GrabRequest request;
      request.kind =
          settings_.kind == ScreenSourceSettings::Kind::window ? GrabRequest::Kind::window : GrabRequest::Kind::area;
      request.area = area_;
      request.window = settings_.window;
      request.hideMenuBar = settings_.hideMenuBar;
      request.scale = settings_.scale;
      request.showCursor = settings_.showCursor;
      const capture::HostTime taken = capture::hostNow();
      lastGrab = now;
      justGrabbed = true;
      changed = false;
      cursorChanged = false;
      auto view = grabber_->grab(request);
      if (!view) {
        if (view.error().code == ErrorCode::windowUnavailable) {
          // The server sends a closed window's destroy event before the answer that missed it.
          auto closed = readEvents().stop;
          onStop_(closed ? *closed : SourceStop{SourceStop::Kind::windowGone, "the window is no longer on the screen"});
          return;
        }
        // A display or window that changed under the grab is read afresh on the next frame time;
        // a screen that keeps refusing ends the recording instead of freezing it.
        grabber_->invalidateWindows();
        if (auto gone = checkDisplay()) {
          onStop_(*gone);
          return;
        }
        if (++failedGrabs >= kFailedGrabsToStop) {
          onStop_(SourceStop{SourceStop::Kind::other, view.error().message});
          return;
        }
        continue;
      }
      failedGrabs = 0;
      if (due) lastPointer = pointerQuery.answer();
      if (!*view) continue;  // unmapped or minimised: nothing new to show
      // A screen drawn again as it was (a player showing its picture once more) is no new picture.
      const std::uint64_t fingerprint = fingerprintOf(**view);
      if (!first && fingerprint == lastFingerprint_) continue;
      lastFingerprint_ = fingerprint;
      first = false;
      capture::ScreenSample sample;
      sample.bgra = (*view)->data;
      sample.hold = std::move((*view)->hold);
      sample.stride = (*view)->stride;
      sample.width = (*view)->width;
      sample.height = (*view)->height;
      sample.time = taken;
      sample.area = areaOf(request);
      sample.missedTicks = missed;
      onSample_(sample);
    }
  }

  void sameScreen() {
    capture::ScreenSample sample;
    sample.time = capture::hostNow();
    GrabRequest request;
    request.kind =
        settings_.kind == ScreenSourceSettings::Kind::window ? GrabRequest::Kind::window : GrabRequest::Kind::area;
    request.area = area_;
    sample.area = areaOf(request);
    onSample_(sample);
  }

  capture::PixelArea areaOf(const GrabRequest& request) {
    if (request.kind == GrabRequest::Kind::area) {
      return {request.area.x, request.area.y, request.area.width, request.area.height};
    }
    if (auto bounds = grabber_->lastWindowBounds()) return {bounds->x, bounds->y, bounds->width, bounds->height};
    return {};
  }

  const ScreenSourceSettings settings_;
  PixelRect area_;          // what is read now: the area, moved with its display
  PixelRect startMonitor_;  // the recorded display's bounds at the start
  PixelRect monitor_;       // and now
  std::shared_ptr<Connection> connection_;
  std::unique_ptr<ScreenGrabber> grabber_;
  std::uint32_t damage_ = 0;
  std::optional<std::uint16_t> armed_;  // the request before the last picture, as events tell it
  std::uint64_t lastFingerprint_ = 0;   // of the last picture handed on
  SampleHandler onSample_;
  StopHandler onStop_;
  std::jthread thread_;
};

}  // namespace

std::unique_ptr<capture::VideoSource> makeScreenSource(const ScreenSourceSettings& settings) {
  return std::make_unique<ScreenSource>(settings);
}

}  // namespace kovane::native::x11
