/*
 * Places the zooms on the output timeline once, then computes the visible rectangle for a time
 * from that list alone. rect() finds the zoom covering t, works out how far its ramp has come, and
 * blends from the full frame or from the neighbour that previousAdjacentRect reports. Nothing is
 * changed after construction.
 */
#include "render/ZoomTrack.h"

#include <algorithm>
#include <cmath>

namespace kovane::native::render {

ZoomTrack::ZoomTrack(const std::vector<ExportZoom>& zooms, const TimeMap& map) {
  for (const auto& zoom : zooms) {
    // A zoom for which the map gives no output span is dropped, so indices here may differ from
    // those of the edit.
    if (auto span = map.outputSpan(zoom.start, zoom.end)) {
      placed_.push_back({span->first, span->second, zoom.rect, zoom.easing});
    }
  }
}

std::optional<ExportCrop> ZoomTrack::previousAdjacentRect(std::size_t i) const {
  if (i > 0 && i < placed_.size() && std::abs(placed_[i - 1].end - placed_[i].start) <= 0.02) {
    return placed_[i - 1].rect;
  }
  return std::nullopt;
}

std::optional<ExportCrop> ZoomTrack::nextAdjacentRect(std::size_t i) const {
  if (i + 1 < placed_.size() && std::abs(placed_[i + 1].start - placed_[i].end) <= 0.02) return placed_[i + 1].rect;
  return std::nullopt;
}

std::optional<ExportCrop> ZoomTrack::rect(double t) const {
  std::size_t i = 0;
  while (i < placed_.size() && !(placed_[i].start <= t && t < placed_[i].end)) ++i;
  if (i == placed_.size()) return std::nullopt;
  const Placed& zoom = placed_[i];
  const ExportCrop target = zoom.rect;
  // A ramp takes a third of the zoom but at most half a second: 1.2 s gives 0.4 s, 3 s gives 0.5
  // s.
  const double ramp = std::min((zoom.end - zoom.start) / 3, 0.5);
  if (!(ramp > 0)) return target;
  const ExportCrop full{0, 0, 1, 1};
  ExportCrop from = previousAdjacentRect(i).value_or(full);
  double u = 0;
  if (t < zoom.start + ramp) {
    u = (t - zoom.start) / ramp;
  } else if (t > zoom.end - ramp) {
    // The next zoom ramps from this rectangle, so easing out here would make the picture jump at
    // the seam.
    if (nextAdjacentRect(i)) return target;
    u = (zoom.end - t) / ramp;
    from = full;
  } else {
    return target;
  }
  u = u <= 0 ? 0 : std::min(u, 1.0);
  const double s = zoom.easing == ExportEasing::smooth ? u * u * (3 - 2 * u) : u;
  // Right at the full frame the answer is no zoom; a ramp from a narrower neighbour must still
  // return its rectangle.
  if (s <= 0.0001 && from.width >= 1) return std::nullopt;
  return ExportCrop{from.x + (target.x - from.x) * s, from.y + (target.y - from.y) * s,
                    from.width + (target.width - from.width) * s, from.height + (target.height - from.height) * s};
}

}  // namespace kovane::native::render
