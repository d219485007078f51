/*
 * Carries events from native threads to one awaiting receiver. on_event loads the sender from a
 * process-wide slot, accept_event repairs and parses the text, and the sender appends the result
 * to a channel that it shares with the receiver. install_event_channel must have filled the slot
 * before events can be delivered; until then they are parsed and dropped. The receiver closes the
 * channel when it goes away, and sends fail from then on.
 */
#include "platform/native/events.h"

#include <atomic>
#include <cstring>
#include <limits>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>

#include "logging/log.h"
#include "platform/native/strict_json.h"

namespace kovane::native {

// Unbounded and first-in first-out: a send never waits for room.
class EventChannel {
 public:
  EventChannel() : channel_(runtime::task_pool().get_executor(), std::numeric_limits<std::size_t>::max()) {}

  bool send(NativeEvent event) { return channel_.try_send(asio::error_code{}, std::move(event)); }

  runtime::Task<std::optional<NativeEvent>> receive() {
    // as_tuple delivers a closed channel as an error code instead of an exception, so the end of
    // the stream becomes nullopt.
    auto [ec, event] = co_await channel_.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt;
    co_return std::move(event);
  }

  void close() { channel_.close(); }

 private:
  asio::experimental::concurrent_channel<void(asio::error_code, NativeEvent)> channel_;
};

namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::platform::native";

// Set once by start-up and never cleared; the sender it points to lives until the process ends.
std::atomic<NativeEventSender*> event_channel_slot{nullptr};

}  // namespace

NativeEventReceiver::NativeEventReceiver(std::shared_ptr<EventChannel> channel) : channel_(std::move(channel)) {}
NativeEventReceiver::NativeEventReceiver(NativeEventReceiver&&) noexcept = default;
NativeEventReceiver& NativeEventReceiver::operator=(NativeEventReceiver&& other) noexcept {
  // Without this test a self-assignment would close the receiver's own channel. Otherwise the old
  // channel is closed first, so its senders learn that nobody reads it any more.
  if (this != &other) {
    if (channel_) channel_->close();
    channel_ = std::move(other.channel_);
  }
  return *this;
}
NativeEventReceiver::~NativeEventReceiver() {
  // A moved-from receiver holds no channel and has nothing to close.
  if (channel_) channel_->close();
}

runtime::Task<std::optional<NativeEvent>> NativeEventReceiver::receive() {
  if (!channel_) co_return std::nullopt;
  co_return co_await channel_->receive();
}

NativeEventSender::NativeEventSender(std::shared_ptr<EventChannel> channel) : channel_(std::move(channel)) {}

bool NativeEventSender::send(NativeEvent event) const {
  return channel_->send(std::move(event));
}

std::pair<NativeEventSender, NativeEventReceiver> make_event_channel() {
  auto channel = std::make_shared<EventChannel>();
  return {NativeEventSender(channel), NativeEventReceiver(channel)};
}

AppResult<NativeEventReceiver> install_event_channel() {
  auto [sender, receiver] = make_event_channel();
  auto* slot = new NativeEventSender(std::move(sender));
  NativeEventSender* expected = nullptr;
  // Only the first caller swaps null for its sender. A later one deletes its own sender, and its
  // receiver closes the unused channel on return; the installed channel is untouched.
  if (!event_channel_slot.compare_exchange_strong(expected, slot, std::memory_order_acq_rel)) {
    delete slot;
    return std::unexpected(AppError::internal("The native bridge was already initialized."));
  }
  // The receiver is a structured binding and cannot be copied, so the move has to be written out.
  return std::move(receiver);
}

std::expected<NativeEvent, std::string> parse_native_event(std::string_view text) {
  auto parsed = parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  if (!parsed->is_object()) return std::unexpected("invalid type: expected struct NativeEvent");
  auto name = parsed->find("event");
  if (name == parsed->end()) return std::unexpected("missing field `event`");
  if (!name->is_string()) return std::unexpected("invalid type: expected a string at `event`");
  // {"event":"tick"} gives the name "tick" with null data; unknown fields are ignored.
  NativeEvent event{name->get<std::string>(), nullptr};
  if (auto data = parsed->find("data"); data != parsed->end()) event.data = std::move(*data);
  return event;
}

void accept_event(const NativeEventSender* sender, const char* event_json) {
  if (event_json == nullptr) return;
  auto event = parse_native_event(repair_utf8(std::string_view(event_json, std::strlen(event_json))));
  if (!event) {
    log::warn(kTarget, "dropping malformed native event: {}", event.error());
    return;
  }
  // Tested after parsing, so malformed events are logged even while no sender is installed.
  if (sender == nullptr) return;
  sender->send(std::move(*event));
}

extern "C" void on_event(const char* event_json) {
  // Runs on whichever native thread raised the event: nothing here may block or throw.
  try {
    // The acquire load pairs with the exchange in install_event_channel, so the sender is seen
    // fully built. Whatever is thrown, such as a failed allocation, ends in the empty handler and
    // costs just this event.
    accept_event(event_channel_slot.load(std::memory_order_acquire), event_json);
  } catch (...) {
  }
}

}  // namespace kovane::native
