/*
 * Works out the shapes of the pointer effects as plain numbers and draws nothing. A FrameMapping
 * turns a screen point into a frame pixel and gives the scale that the highlight, lens and ring
 * functions multiply their sizes by. ClickRings is the only type here that keeps state between
 * frames: observe() has to see each frame's button state, and rings() then derives radius and
 * opacity from the age of each stored click.
 */
#include "capture/EffectsGeometry.h"

#include <algorithm>
#include <cmath>

namespace kovane::native {
namespace {

constexpr double kClickSeconds = 0.5;

}  // namespace

capture::PictureFit FrameMapping::fit() const {
  if (!area || !(area->width > 0) || !(area->height > 0)) return {0, 0, width, height};
  return capture::fitPicture(static_cast<int>(std::lround(area->width)), static_cast<int>(std::lround(area->height)),
                             width, height);
}

double FrameMapping::scale() const {
  return area && area->width > 0 ? fit().width / area->width : 1.0;
}

std::optional<PixelPoint> FrameMapping::pixel(ScreenPoint point) const {
  if (!area || !(area->width > 0) || !(area->height > 0)) return std::nullopt;
  const auto f = fit();
  const PixelPoint p{f.left + (point.x - area->x) / area->width * f.width,
                     f.top + (point.y - area->y) / area->height * f.height};
  // A NaN would pass all four comparisons in pointer() and count as inside the picture.
  if (std::isnan(p.x) || std::isnan(p.y)) return std::nullopt;
  return p;
}

std::optional<PixelPoint> FrameMapping::pointer(ScreenPoint location) const {
  auto p = pixel(location);
  const auto f = fit();
  if (!p || p->x < f.left || p->x > f.left + f.width || p->y < f.top || p->y > f.top + f.height) return std::nullopt;
  return p;
}

double RingShape::opacityAt(double distance) const {
  // For radius 10, width 4 and alpha 0.8, distances 8 and 12 both give 0.4. When the width exceeds
  // the radius, the inner edge stays at the centre.
  const double inner = std::max(0.0, radius - width);
  double rising;  // climbs from nothing at the inner edge to alpha on the circle
  if (distance >= radius) {
    rising = alpha;
  } else if (distance <= inner) {
    rising = 0;
  } else {
    rising = alpha * (distance - inner) / (radius - inner);
  }
  double falling;  // opaque up to the circle, nothing `width` beyond it
  if (distance <= radius) {
    falling = 1;
  } else if (distance >= radius + width) {
    falling = 0;
  } else {
    falling = 1 - (distance - radius) / width;
  }
  return rising * falling;
}

HighlightShape highlightAt(PixelPoint pointer, double scale, bool pressed) {
  const double r = 34 * scale;
  return {pointer, 0.55 * r, r, pressed ? 0.45 : 0.32};
}

LensShape lensAt(PixelPoint pointer, double scale, double requestedZoom) {
  // Clamp hands a NaN straight through, so it is replaced first.
  const double zoom = std::clamp(std::isnan(requestedZoom) ? 1.5 : requestedZoom, 1.5, 3.0);
  const double r = 110 * scale;
  return {pointer, zoom, r, r + 4 * scale, RingShape{pointer, r + 1.5 * scale, 2.5 * scale, 0.95}};
}

void ClickRings::observe(bool pressed, const std::optional<PixelPoint>& pointer, bool drawClicks, double now) {
  if (pressed && drawClicks && !wasPressed_ && pointer) clicks_.push_back({*pointer, now});
  // Updated even when no ring was added, so a button pressed outside the picture and dragged in
  // does not count as a new click.
  wasPressed_ = pressed;
  std::erase_if(clicks_, [now](const Click& c) { return now - c.time > kClickSeconds; });
}

std::vector<RingShape> ClickRings::rings(double now, double scale) const {
  std::vector<RingShape> out;
  for (const auto& click : clicks_) {
    const double t = 2 * (now - click.time);
    const double v = t <= 0 ? 1.0 : 1.0 - std::min(t, 1.0);
    // The radius eases out from 14.7 to 42 pixels at scale 1: after 0.25 s, v is 0.5, the radius
    // about 38.6 and the opacity 0.45.
    const double radius = ((1 - v * v * v) * 0.65 + 0.35) * 42 * scale;
    out.push_back({click.at, radius, 3.5 * scale, 0.9 * v});
  }
  return out;
}

}  // namespace kovane::native
