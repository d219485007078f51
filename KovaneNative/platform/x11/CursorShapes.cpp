/*
 * Polls the X server for the current cursor on a background thread and keeps its mapped shape name
 * and height for readers on other threads. The thread opens its own connection and ends on a stop
 * request, on a broken connection, or at once when XFixes is absent. Readers then keep getting the
 * last values stored.
 */
#include "platform/x11/CursorShapes.h"

#include <pthread.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "capture/CursorTrack.h"
#include "platform/x11/Connection.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {
namespace {

class CursorShapes final : public capture::CursorShapeMonitor {
 public:
  ~CursorShapes() override { stop(); }

  void start() override {
    // A thread that has returned by itself is still joinable, so starting again takes effect only
    // after stop() has joined it.
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token stopping) { run(stopping); });
  }

  void stop() override {
    if (!thread_.joinable()) return;
    thread_.request_stop();
    wake_.notify_all();
    thread_.join();
  }

  std::pair<std::string, double> current() const override {
    std::lock_guard guard(lock_);
    return {shape_, height_};
  }

 private:
  void run(std::stop_token stopping) {
    pthread_setname_np(pthread_self(), "kovane-cursor");
    auto connection = Connection::open();
    if (!connection || !(*connection)->hasXfixes()) return;
    auto* c = (*connection)->raw();
    while (!stopping.stop_requested()) {
      auto reply = replyOf<xcb_xfixes_get_cursor_image_and_name_reply_t>(c, xcb_xfixes_get_cursor_image_and_name(c),
                                                                         xcb_xfixes_get_cursor_image_and_name_reply);
      if (reply) {
        const std::string name(xcb_xfixes_get_cursor_image_and_name_name(reply.get()),
                               static_cast<std::size_t>(xcb_xfixes_get_cursor_image_and_name_name_length(reply.get())));
        // Both fields change under one lock, so a reader never pairs one cursor's name with
        // another's height.
        std::lock_guard guard(lock_);
        shape_ = capture::shapeNameForCursor(name);
        height_ = reply->height;
      } else if ((*connection)->broken()) {
        return;
      }
      std::unique_lock guard(waitLock_);
      // The predicate is always false, so a notification alone does not shorten the pause; only
      // the stop request or the 50 ms timeout ends it.
      wake_.wait_for(guard, stopping, std::chrono::milliseconds(50), [] { return false; });
    }
  }

  mutable std::mutex lock_;
  std::string shape_ = "arrow";
  double height_ = 0;
  std::mutex waitLock_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace

std::unique_ptr<capture::CursorShapeMonitor> makeCursorShapeMonitor() {
  return std::make_unique<CursorShapes>();
}

}  // namespace kovane::native::x11
