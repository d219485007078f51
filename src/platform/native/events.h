#pragma once

// Native events on their way from the emitting native thread to the core's event loop: the C
// callback parses each event and appends it to one unbounded channel; one task drains it in order.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::native {

struct NativeEvent {
  std::string event;
  nlohmann::json data;  // null when the event carried none
};

class EventChannel;

// The receiving end, owned by the native event loop. Destroying it closes the channel, after
// which events are dropped.
class NativeEventReceiver {
 public:
  explicit NativeEventReceiver(std::shared_ptr<EventChannel> channel);
  NativeEventReceiver(NativeEventReceiver&&) noexcept;
  NativeEventReceiver& operator=(NativeEventReceiver&&) noexcept;
  ~NativeEventReceiver();

  // The next event in the order accepted; nullopt once the channel is closed.
  runtime::Task<std::optional<NativeEvent>> receive();

 private:
  std::shared_ptr<EventChannel> channel_;
};

// The sending end; any thread, never blocks.
class NativeEventSender {
 public:
  explicit NativeEventSender(std::shared_ptr<EventChannel> channel);
  // False when the receiving end is gone (the event is dropped).
  bool send(NativeEvent event) const;

 private:
  std::shared_ptr<EventChannel> channel_;
};

// A fresh channel; start-up uses install_event_channel, tests use this directly.
std::pair<NativeEventSender, NativeEventReceiver> make_event_channel();

// Start-up step 1: creates the channel and stores its sender in the process-wide slot. The second
// call fails with Internal "The native bridge was already initialized.".
AppResult<NativeEventReceiver> install_event_channel();

// Reads one event text; the fault text describes why it is not an event.
std::expected<NativeEvent, std::string> parse_native_event(std::string_view text);

// What the callback does with one text, given the sender of the slot (null when unset).
void accept_event(const NativeEventSender* sender, const char* event_json);

// The callback given to kovane_native_set_event_handler.
extern "C" void on_event(const char* event_json);

}  // namespace kovane::native
