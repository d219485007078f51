/*
 * Feeds the cursor track from an X connection that the probe owns. Position and shape are separate
 * round trips, so the two do not describe exactly the same instant. They also fail differently:
 * position gives none, while shape falls back to an arrow of height 0.
 */
#include "platform/x11/PointerProbe.h"

#include <xcb/xfixes.h>

#include "capture/CursorTrack.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Pointer.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {
namespace {

class XPointerProbe final : public capture::PointerProbe {
 public:
  explicit XPointerProbe(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

  std::optional<capture::PointerReading> position() override {
    const auto state = queryPointer(*connection_);
    if (!state) return std::nullopt;
    return capture::PointerReading{state->x, state->y, state->buttons};
  }

  std::pair<std::string, double> shape() override {
    // xcb shuts a connection down when a request needs an extension the server lacks, and that
    // would end the position readings too.
    if (!connection_->hasXfixes()) return {"arrow", 0};
    auto* c = connection_->raw();
    auto reply = replyOf<xcb_xfixes_get_cursor_image_and_name_reply_t>(c, xcb_xfixes_get_cursor_image_and_name(c),
                                                                       xcb_xfixes_get_cursor_image_and_name_reply);
    if (!reply) return {"arrow", 0};
    // The name in the reply has no terminating null, so its length must bound the copy.
    const std::string name(xcb_xfixes_get_cursor_image_and_name_name(reply.get()),
                           static_cast<std::size_t>(xcb_xfixes_get_cursor_image_and_name_name_length(reply.get())));
    return {capture::shapeNameForCursor(name), static_cast<double>(reply->height)};
  }

 private:
  std::unique_ptr<Connection> connection_;
};

}  // namespace

std::unique_ptr<capture::PointerProbe> makePointerProbe() {
  auto connection = Connection::open();
  if (!connection) return nullptr;
  return std::make_unique<XPointerProbe>(std::move(*connection));
}

}  // namespace kovane::native::x11
