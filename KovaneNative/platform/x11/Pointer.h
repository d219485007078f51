#pragma once

// Where the pointer is and which mouse buttons are down.

#include <cstdint>
#include <optional>

namespace kovane::native::x11 {

class Connection;

// Pressed buttons as bits: 1 the left button, 2 the right button, 4 and up any other.
enum PointerButtons : std::uint32_t { kLeftButton = 1, kRightButton = 2, kOtherButton = 4 };

struct PointerState {
  std::int32_t x = 0;  // root pixels
  std::int32_t y = 0;
  std::uint32_t buttons = 0;
};

// None when the pointer is on another screen of the display or the server does not answer.
std::optional<PointerState> queryPointer(Connection& connection);

// A pointer query sent at once and answered when asked for, so that its wait for the server is
// shared with the requests sent after it. One thread.
class PointerQuery {
 public:
  explicit PointerQuery(Connection& connection);
  ~PointerQuery();  // lets go of an answer nobody asked for
  PointerQuery(const PointerQuery&) = delete;
  PointerQuery& operator=(const PointerQuery&) = delete;

  // Waits for the answer the first time; as queryPointer.
  std::optional<PointerState> answer();

 private:
  Connection& connection_;
  unsigned int sequence_ = 0;
  bool answered_ = false;
  std::optional<PointerState> state_;
};
std::optional<PointerState> queryPointer();

// X's key-and-button mask as PointerButtons bits.
std::uint32_t buttonsFromMask(std::uint16_t mask);

}  // namespace kovane::native::x11
