#pragma once

// The area a user confirmed on frozen screens, kept for the next area screenshot, and how a frozen
// picture is cut to that area. The store is process-wide; its lock is held only for a copy.

#include <cstdint>
#include <mutex>
#include <optional>

#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"
#include "capture/ScreenCaptureService.h"

namespace kovane::native {

class FrozenScreenStore {
 public:
  static FrozenScreenStore& shared();

  // The area selection's confirmation: the display, the rectangle (points from the display's
  // top-left) and the frozen picture it was chosen on, at a host time in seconds.
  void confirm(std::uint32_t displayId, const Rect& rect, FrozenScreen screen, double at);
  void clear();
  // Consumes the confirmation; its picture only when the display and the rectangle are the same
  // and at most 30 seconds have passed.
  std::optional<FrozenScreen> takeConfirmed(std::uint32_t displayId, double now, const Rect& rect);

 private:
  struct Confirmed {
    std::uint32_t displayId = 0;
    Rect rect;
    FrozenScreen screen;
    double at = 0;
  };
  std::mutex lock_;
  std::optional<Confirmed> confirmed_;
};

// The part of a frozen picture under a rectangle in points, widened to whole pixels and kept
// inside the picture; InvalidRequest "Area rect is empty or outside the display bounds" when less
// than 2x2 pixels remain.
NativeResult<image::BgraImage> cropFrozen(const FrozenScreen& screen, const Rect& rect);

}  // namespace kovane::native
