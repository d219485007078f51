#pragma once

// Owners for XCB replies and server-side resources. Only files under platform/x11 include this.

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace kovane::native::x11 {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A reply or error record allocated by XCB.
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Waits for one reply; a protocol error gives an empty pointer.
template <class T, class Cookie, class ReplyFn>
XcbReply<T> replyOf(xcb_connection_t* c, Cookie cookie, ReplyFn reply) {
  xcb_generic_error_t* error = nullptr;
  XcbReply<T> out(reply(c, cookie, &error));
  std::free(error);
  return out;
}

// Waits for a checked request; true when the server accepted it.
inline bool accepted(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  xcb_generic_error_t* error = xcb_request_check(c, cookie);
  const bool ok = error == nullptr;
  std::free(error);
  return ok;
}

}  // namespace kovane::native::x11
