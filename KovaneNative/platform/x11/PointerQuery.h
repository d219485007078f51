#pragma once

// Where the X pointer is and whether a mouse button is down, asked of the server on every read.

#include <memory>
#include <optional>

#include "capture/AnnotationStore.h"

namespace kovane::native::x11 {

struct PointerReading {
  std::optional<ScreenPoint> location;  // root-window pixels; none when the server does not answer
  bool pressed = false;                 // the left, middle or right button is down
};

// One connection of its own, used by one thread at a time.
class PointerQuery {
 public:
  // None when $DISPLAY cannot be reached.
  static std::unique_ptr<PointerQuery> open();
  virtual ~PointerQuery() = default;
  virtual PointerReading read() = 0;
};

}  // namespace kovane::native::x11
