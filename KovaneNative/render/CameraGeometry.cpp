/*
 * Computes the camera arrangement for any output time. timeline first turns an edit's layouts into
 * a sorted list that begins and ends at infinity; arrangementAt finds the entry holding the time,
 * has layout compute its rectangles and, early in the entry, blends from the previous entry's
 * layout through interpolate. Nothing is stored between calls, so frames can be asked for in any
 * order.
 */
#include "render/CameraGeometry.h"

#include <algorithm>
#include <cmath>

#include "render/Ticks.h"

namespace kovane::native::render::CameraGeometry {
namespace {

// The radius is a fraction of the shorter side, capped at a quarter.
double clampedFrameRadius(double r) {
  return std::isnan(r) ? 0.0 : std::clamp(r, 0.0, 0.25);
}

}  // namespace

CameraArrangement layout(ExportCameraLayoutKind kind, ExportCameraSide side, const ExportCameraEdits& edits, double W,
                         double H, const Rect& content, double frameRadius) {
  CameraArrangement a;
  switch (kind) {
    case ExportCameraLayoutKind::overlay:
    // screenOnly gets the same box as overlay but with opacity 0, so a change between the two
    // fades the camera where it stands.
    case ExportCameraLayoutKind::screenOnly: {
      double s = edits.placement.size;
      s = std::isfinite(s) ? std::clamp(s, 0.08, 0.6) : 0.08;
      // On a 1920 x 1080 canvas a size of 0.25 gives a height of 270, and a rounded rectangle is
      // then 360 wide.
      const double h = std::min(roundHalfAway(s * std::min(W, H)), H);
      const double boxWidth = edits.shape == CameraOverlayShape::roundedRectangle ? roundHalfAway(4 * h / 3) : h;
      const double w = std::min(boxWidth, W);
      switch (edits.shape) {
        case CameraOverlayShape::circle: a.cornerRadius = 0.5 * std::min(h, w); break;
        case CameraOverlayShape::roundedRectangle: a.cornerRadius = roundHalfAway(0.16 * std::min(h, w)); break;
        case CameraOverlayShape::square: a.cornerRadius = 0; break;
      }
      const double cx = std::isfinite(edits.placement.x) ? edits.placement.x : 0.5;
      const double cy = std::isfinite(edits.placement.y) ? edits.placement.y : 0.5;
      auto origin = [](double v, double limit) {
        const double p = std::isnan(v) || v < 0 ? 0.0 : v;
        return std::min(p, limit);
      };
      // The placement is the box's centre, pushed back inside the canvas: with H 1080, h 270 and
      // cy 1, the top would be 945 and is held at 810.
      a.camera = {origin(roundHalfAway(cx * W - w / 2), W - w), origin(roundHalfAway(cy * H - h / 2), H - h), w, h};
      a.screen = content;
      a.borderWidth = edits.border ? std::max(roundHalfAway(0.018 * w), 2.0) : 0.0;
      a.shadow = edits.shadow;
      a.opacity = kind == ExportCameraLayoutKind::overlay ? 1 : 0;
      break;
    }
    case ExportCameraLayoutKind::cameraFull:
      a.screen = content;
      a.camera = content;
      a.cornerRadius = clampedFrameRadius(frameRadius) * std::min(content.width, content.height);
      break;
    case ExportCameraLayoutKind::sideBySide: {
      const double cw = roundHalfAway(content.width / 3);
      const double sw = content.width - cw;
      const double aspect = content.width / std::max(content.height, 1.0);
      double screenWidth = sw;
      // The screen keeps the content's proportions: content of 1200 x 600 leaves an 800 wide
      // column, so the screen is 800 x 400 and sits 100 below the content's top.
      double screenHeight = roundHalfAway(sw / aspect);
      if (screenHeight > content.height) {
        screenWidth = roundHalfAway(aspect * content.height);
        screenHeight = content.height;
      }
      const bool right = side == ExportCameraSide::right;
      const double column = right ? content.x : content.x + cw;
      a.screen = {column + roundHalfAway((sw - screenWidth) / 2),
                  content.y + roundHalfAway((content.height - screenHeight) / 2), screenWidth, screenHeight};
      a.camera = {right ? content.x + sw : content.x, content.y, cw, content.height};
      a.cornerRadius = clampedFrameRadius(frameRadius) * std::min(content.height, cw);
      break;
    }
  }
  return a;
}

CameraArrangement interpolate(const CameraArrangement& from, const CameraArrangement& to, double p) {
  auto mix = [p](double a, double b) { return a + (b - a) * p; };
  auto mixRect = [&](const Rect& a, const Rect& b) {
    return Rect{mix(a.x, b.x), mix(a.y, b.y), mix(a.width, b.width), mix(a.height, b.height)};
  };
  // The values follow the field order of CameraArrangement; the last four are all doubles, so a
  // swap would compile unnoticed.
  return {mixRect(from.screen, to.screen),         mixRect(from.camera, to.camera),
          mix(from.cornerRadius, to.cornerRadius), mix(from.opacity, to.opacity),
          mix(from.borderWidth, to.borderWidth),   mix(from.shadow, to.shadow)};
}

std::vector<PlacedCameraLayout> timeline(const std::vector<PlacedCameraLayout>& layouts) {
  std::vector<PlacedCameraLayout> sorted;
  for (const auto& l : layouts) {
    // Empty and reversed layouts drop out here, and so do those with a NaN end.
    if (l.end > l.start) sorted.push_back(l);
  }
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const PlacedCameraLayout& a, const PlacedCameraLayout& b) { return a.start < b.start; });
  std::vector<PlacedCameraLayout> entries;
  double previousEnd = -std::numeric_limits<double>::infinity();
  for (const auto& l : sorted) {
    // A filler keeps the struct's defaults: overlay, right, no cut. A single layout from 2 to 5
    // thus yields three entries, split at 2 and 5.
    if (l.start > previousEnd) entries.push_back({previousEnd, l.start});
    // Where two layouts partly overlap, the earlier one keeps the shared time: 0 to 4 and 3 to 6
    // become 0 to 4 and 4 to 6.
    entries.push_back({std::max(previousEnd, l.start), l.end, l.kind, l.side, l.cutIn});
    previousEnd = l.end;
  }
  entries.push_back({previousEnd, std::numeric_limits<double>::infinity()});
  return entries;
}

CameraArrangement arrangementAt(const std::vector<PlacedCameraLayout>& entries, double t,
                                const ExportCameraEdits& edits, double W, double H, const Rect& content,
                                double frameRadius) {
  std::size_t i = 0;
  while (i < entries.size() && !(entries[i].start <= t && t < entries[i].end)) ++i;
  // Reached with an empty list or a NaN time.
  if (i == entries.size()) {
    return layout(ExportCameraLayoutKind::overlay, ExportCameraSide::right, edits, W, H, content, frameRadius);
  }
  const auto& entry = entries[i];
  CameraArrangement target = layout(entry.kind, entry.side, edits, W, H, content, frameRadius);
  // An entry that begins at or before time zero has nothing visible ahead of it to ease from.
  if (i == 0 || entry.cutIn || !(entry.start > 0.000001)) return target;
  const double transition = std::isnan(edits.transition) ? 0.0 : std::clamp(edits.transition, 0.0, 1.0);
  // Capping the ease at the entry's length lets it finish before the next entry, which blends from
  // this one's settled layout.
  const double P = std::min(entry.end - entry.start, transition);
  if (!(P > 0.000001) || !(t < entry.start + P)) return target;
  const double p = std::clamp((t - entry.start) / P, 0.0, 1.0);
  // Smoothstep, level at both ends: 0.125 s into a 0.5 s transition p is 0.25 and e is 0.15625.
  const double e = p * p * (3 - 2 * p);
  const auto& previous = entries[i - 1];
  return interpolate(layout(previous.kind, previous.side, edits, W, H, content, frameRadius), target, e);
}

}  // namespace kovane::native::render::CameraGeometry
