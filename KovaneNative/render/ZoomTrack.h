#pragma once

// The edit's zooms as a rectangle per output time: each eases in from the full frame (or from the
// zoom right before it), holds, and eases back out unless the next zoom follows directly.
// Built once, read from every frame thread without locking.

#include <optional>
#include <vector>

#include "bridge/EditModels.h"
#include "render/TimeMap.h"

namespace kovane::native::render {

class ZoomTrack {
 public:
  struct Placed {
    double start = 0;
    double end = 0;
    ExportCrop rect;
    ExportEasing easing = ExportEasing::smooth;
  };

  ZoomTrack() = default;
  ZoomTrack(const std::vector<ExportZoom>& zooms, const TimeMap& map);

  bool empty() const { return placed_.empty(); }
  const std::vector<Placed>& placed() const { return placed_; }
  // Normalised, top-left origin; none means no zoom at t.
  std::optional<ExportCrop> rect(double t) const;
  std::optional<ExportCrop> previousAdjacentRect(std::size_t i) const;
  std::optional<ExportCrop> nextAdjacentRect(std::size_t i) const;

 private:
  std::vector<Placed> placed_;
};

}  // namespace kovane::native::render
