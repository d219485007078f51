/*
 * Computes the camera bubble's centre and size from the frame, and turns the hidden ranges into
 * screen-only layouts. The ranges are first cleaned, sorted, joined and lengthened, in that order,
 * and then merged further until their number fits the limit. The layouts come out sorted by start
 * and apart from each other.
 */
#include "keystrokes/webcam_layout.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <vector>

namespace kovane::keystrokes::bake {
namespace {

using settings::CameraOverlayPosition;
using settings::CameraOverlayShape;
using settings::CameraOverlaySize;

constexpr double kMargin = 0.035;
constexpr double kJoinGap = 0.5;  // hidden stretches closer than this become one
constexpr double kShortestStretch = 0.05;

double size_factor(CameraOverlaySize size) {
  switch (size) {
    case CameraOverlaySize::Small: return 0.2;
    case CameraOverlaySize::Medium: return 0.28;
    case CameraOverlaySize::Large: return 0.36;
  }
  return 0.28;
}

std::vector<database::TimeRange> hidden_stretches(std::vector<database::TimeRange> hidden) {
  std::erase_if(hidden, [](const auto& r) { return !std::isfinite(r.start) || !std::isfinite(r.end); });
  // An end before its start gives an empty range, not a negative one: {-1, 2} turns into {0, 2}
  // and {5, 3} into {5, 5}.
  for (auto& r : hidden) {
    r.start = std::max(r.start, 0.0);
    r.end = std::max(r.end, r.start);
  }
  std::stable_sort(hidden.begin(), hidden.end(),
                   [](const auto& a, const auto& b) { return std::strong_order(a.start, b.start) < 0; });
  std::vector<database::TimeRange> joined;
  for (const auto& r : hidden) {
    // {1, 2} and {2.4, 3} join into {1, 3}; a gap of exactly 0.5 stays. The later end wins, since
    // one range may lie inside another.
    if (!joined.empty() && r.start - joined.back().end < kJoinGap) {
      joined.back().end = std::max(joined.back().end, r.end);
    } else {
      joined.push_back(r);
    }
  }
  // Cannot reach the next stretch, which starts at least kJoinGap after this end.
  for (auto& r : joined) r.end = std::max(r.end, r.start + kShortestStretch);
  // Each pass closes the narrowest gap, the earliest on a tie, so 52 stretches take two passes.
  while (joined.size() > kMostHiddenStretches) {
    std::size_t closest = 0;
    for (std::size_t i = 1; i + 1 < joined.size(); ++i) {
      if (joined[i + 1].start - joined[i].end < joined[closest + 1].start - joined[closest].end) closest = i;
    }
    joined[closest].end = std::max(joined[closest].end, joined[closest + 1].end);
    joined.erase(joined.begin() + static_cast<std::ptrdiff_t>(closest) + 1);
  }
  return joined;
}

}  // namespace

video::CameraEdits camera_edits_from_track(const database::CameraTrack& track, std::uint32_t width,
                                           std::uint32_t height) {
  // Keeps the divisions below from a zero frame size.
  const double w = width < 3 ? 2 : width;
  const double h = height < 3 ? 2 : height;
  const double shorter = std::min(w, h);
  const double factor = size_factor(track.size);
  const double margin = std::round(shorter * kMargin);
  const double bubble_height = std::round(shorter * factor);
  const double bubble_width =
      track.shape == CameraOverlayShape::RoundedRectangle ? std::round(bubble_height * 4 / 3) : bubble_height;
  const bool left =
      track.position == CameraOverlayPosition::TopLeft || track.position == CameraOverlayPosition::BottomLeft;
  const bool top =
      track.position == CameraOverlayPosition::TopLeft || track.position == CameraOverlayPosition::TopRight;
  const double x = left ? margin : w - margin - bubble_width;
  const double y = top ? margin : h - margin - bubble_height;

  video::CameraEdits edits;
  // The centre as a fraction of the frame. At 1920x1080, medium, bottom right, rounded rectangle:
  // margin 38, bubble 403 by 302, corner at (1479, 740), centre about (0.875, 0.825).
  edits.placement = {(x + bubble_width / 2) / w, (y + bubble_height / 2) / h, factor};
  edits.shape = track.shape;
  edits.mirror = track.mirror;
  edits.border = true;
  edits.shadow = 0;
  edits.transition = 0.3;
  for (const auto& stretch : hidden_stretches(track.hidden)) {
    edits.layouts.push_back(
        {stretch.start, stretch.end, video::ExportCameraLayoutKind::ScreenOnly, video::ExportCameraSide::Right, true});
  }
  return edits;
}

}  // namespace kovane::keystrokes::bake
