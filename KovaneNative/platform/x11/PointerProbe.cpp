#include "platform/x11/PointerProbe.h"

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <chrono>
#include <thread>

#include "capture/CursorTrack.h"
#include "platform/x11/Connection.h"
#include "platform/x11/Pointer.h"
#include "platform/x11/RawInput.h"
#include "platform/x11/XcbHandles.h"

namespace kovane::native::x11 {
namespace {

// The track's bit for an X button; none for the wheel (buttons 4 to 7), which only scrolls.
std::optional<std::uint32_t> buttonBit(std::uint32_t detail) {
  if (detail == 1) return kLeftButton;
  if (detail == 3) return kRightButton;
  if (detail >= 4 && detail <= 7) return std::nullopt;
  return kOtherButton;
}

class XPointerProbe final : public capture::PointerProbe {
 public:
  XPointerProbe(std::unique_ptr<Connection> connection, std::uint8_t xinputOpcode)
      : connection_(std::move(connection)), xinputOpcode_(xinputOpcode) {
    calibrate();
  }

  ~XPointerProbe() override {
    if (clockWindow_ != 0) {
      xcb_destroy_window(connection_->raw(), clockWindow_);
      xcb_flush(connection_->raw());
    }
  }

  std::optional<capture::PointerReading> position() override {
    const auto state = queryPointer(*connection_);
    if (!state) return std::nullopt;
    return capture::PointerReading{state->x, state->y, state->buttons};
  }

  std::vector<capture::ButtonEvent> buttonEvents() override {
    std::vector<capture::ButtonEvent> out = std::move(early_);
    early_.clear();
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_->raw())) {
      XcbReply<xcb_generic_event_t> event(raw);
      if (auto button = asButton(event.get())) out.push_back(*button);
    }
    return out;
  }

  std::pair<std::string, double> shape() override {
    if (!connection_->hasXfixes()) return {"arrow", 0};
    auto* c = connection_->raw();
    auto reply = replyOf<xcb_xfixes_get_cursor_image_and_name_reply_t>(c, xcb_xfixes_get_cursor_image_and_name(c),
                                                                       xcb_xfixes_get_cursor_image_and_name_reply);
    if (!reply) return {"arrow", 0};
    const std::string name(xcb_xfixes_get_cursor_image_and_name_name(reply.get()),
                           static_cast<std::size_t>(xcb_xfixes_get_cursor_image_and_name_name_length(reply.get())));
    return {capture::shapeNameForCursor(name), static_cast<double>(reply->height)};
  }

 private:
  std::optional<capture::ButtonEvent> asButton(const xcb_generic_event_t* event) const {
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC) return std::nullopt;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != xinputOpcode_) return std::nullopt;
    if (generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS && generic->event_type != XCB_INPUT_RAW_BUTTON_RELEASE) {
      return std::nullopt;
    }
    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
    const auto bit = buttonBit(raw->detail);
    if (!bit) return std::nullopt;
    return capture::ButtonEvent{hostTimeOf(raw->time), *bit, generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS};
  }

  // The server stamps events in milliseconds on a clock of its own; one property change on a
  // window of ours tells where that clock stands against the recording's.
  void calibrate() {
    auto* c = connection_->raw();
    clockWindow_ = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, 0, clockWindow_, connection_->root(), -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    const capture::HostTime before = capture::hostNow();
    xcb_change_property(c, XCB_PROP_MODE_APPEND, clockWindow_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < deadline && !connection_->broken()) {
      xcb_generic_event_t* raw = xcb_poll_for_event(c);
      if (raw == nullptr) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      XcbReply<xcb_generic_event_t> event(raw);
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if (notify->window != clockWindow_) continue;
        serverAt_ = notify->time;
        hostAt_ = before + (capture::hostNow() - before) / 2;
        calibrated_ = true;
        return;
      }
      if (auto button = asButton(event.get())) early_.push_back(*button);
    }
  }

  capture::HostTime hostTimeOf(std::uint32_t serverMillis) const {
    // Without a calibration the event is as late as its reading.
    if (!calibrated_) return capture::hostNow();
    const auto since = static_cast<std::int32_t>(serverMillis - serverAt_);  // wraps every 49 days
    return hostAt_ + static_cast<capture::HostTime>(since) * 1'000'000;
  }

  std::unique_ptr<Connection> connection_;
  std::uint8_t xinputOpcode_;
  xcb_window_t clockWindow_ = 0;
  bool calibrated_ = false;
  std::uint32_t serverAt_ = 0;
  capture::HostTime hostAt_ = 0;
  std::vector<capture::ButtonEvent> early_;  // read while calibrating
};

}  // namespace

std::unique_ptr<capture::PointerProbe> makePointerProbe() {
  auto connection = Connection::open();
  if (!connection) return nullptr;
  auto* c = (*connection)->raw();
  // Without raw events the pointer is still sampled; presses then come only with the samples' buttons.
  std::uint8_t opcode = 0;
  if (const auto xinput = xinput2Opcode(c); xinput && selectRawEvents(c, (*connection)->root(),
                                                                      XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                                                                          XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE)) {
    opcode = *xinput;
  }
  return std::make_unique<XPointerProbe>(std::move(*connection), opcode);
}

}  // namespace kovane::native::x11
