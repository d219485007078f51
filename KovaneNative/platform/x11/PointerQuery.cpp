/*
 * Sends a fresh pointer query on each read, over a connection it owns, and blocks until the reply
 * comes. Without a reply the reading is the default one: no location and nothing pressed.
 */
#include "platform/x11/PointerQuery.h"

#include <cstdlib>

#include "platform/x11/XcbConnection.h"

namespace kovane::native::x11 {
namespace {

class XcbPointerQuery final : public PointerQuery {
 public:
  explicit XcbPointerQuery(DisplayConnection display)
      : connection_(std::move(display.connection)), root_(display.root) {}

  PointerReading read() override {
    std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
        xcb_query_pointer_reply(connection_.get(), xcb_query_pointer(connection_.get(), root_), nullptr), &std::free);
    if (!reply) return {};
    PointerReading reading;
    // With the pointer on another screen the location stays empty, yet the buttons below are still
    // reported.
    if (reply->same_screen != 0) reading.location = ScreenPoint{double(reply->root_x), double(reply->root_y)};
    reading.pressed = (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
    return reading;
  }

 private:
  XcbConnectionPtr connection_;
  xcb_window_t root_;
};

}  // namespace

std::unique_ptr<PointerQuery> PointerQuery::open() {
  auto display = connectToDisplay();
  if (!display) return nullptr;
  return std::make_unique<XcbPointerQuery>(std::move(*display));
}

}  // namespace kovane::native::x11
