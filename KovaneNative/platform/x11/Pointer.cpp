/*
 * Asks the X server for the pointer's position and buttons, with the request sent in the
 * constructor and the wait put off until answer(). The queryPointer functions use the same class
 * but wait at once. The first outcome, even a failed one, is kept for later calls.
 */
#include "platform/x11/Pointer.h"

#include <xcb/xcb.h>

#include "platform/x11/Connection.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {

// X numbers the middle button 2 and the right one 3, hence the crossed order; buttons 4 and 5
// become bits 8 and 16.
std::uint32_t buttonsFromMask(std::uint16_t mask) {
  std::uint32_t out = 0;
  if ((mask & XCB_BUTTON_MASK_1) != 0) out |= kLeftButton;
  if ((mask & XCB_BUTTON_MASK_3) != 0) out |= kRightButton;
  if ((mask & XCB_BUTTON_MASK_2) != 0) out |= kOtherButton;
  if ((mask & XCB_BUTTON_MASK_4) != 0) out |= kOtherButton << 1;
  if ((mask & XCB_BUTTON_MASK_5) != 0) out |= kOtherButton << 2;
  return out;
}

std::optional<PointerState> queryPointer(Connection& connection) {
  return PointerQuery(connection).answer();
}

PointerQuery::PointerQuery(Connection& connection)
    : connection_(connection), sequence_(xcb_query_pointer(connection.raw(), connection.root()).sequence) {}

PointerQuery::~PointerQuery() {
  if (!answered_) xcb_discard_reply(connection_.raw(), sequence_);
}

std::optional<PointerState> PointerQuery::answer() {
  if (answered_) return state_;
  // Set before the wait because a reply can be collected only once; it also keeps the destructor
  // from discarding it again.
  answered_ = true;
  auto reply = replyOf<xcb_query_pointer_reply_t>(connection_.raw(), xcb_query_pointer_cookie_t{sequence_},
                                                  xcb_query_pointer_reply);
  if (reply && reply->same_screen != 0)
    state_ = PointerState{reply->root_x, reply->root_y, buttonsFromMask(reply->mask)};
  return state_;
}

std::optional<PointerState> queryPointer() {
  auto connection = Connection::shared();
  if (!connection) return std::nullopt;
  return queryPointer(**connection);
}

}  // namespace kovane::native::x11
