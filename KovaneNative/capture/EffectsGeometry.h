#pragma once

// Where and how large the recording effects are drawn: frame pixels from screen points, the
// pointer's highlight, click rings and the lens. Frame pixels have their origin at the top-left.

#include <optional>
#include <vector>

#include "bridge/SharedModels.h"
#include "capture/AnnotationStore.h"
#include "capture/PictureFit.h"

namespace kovane::native {

struct PixelPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const PixelPoint&, const PixelPoint&) = default;
};

// The captured area (global screen coordinates) laid over a frame of width x height pixels, as
// the picture of it is: fitted with its aspect kept (fitPicture), bars around it.
struct FrameMapping {
  std::optional<Rect> area;  // none while the area is unknown
  int width = 0;
  int height = 0;

  // Where the area's picture lies in the frame; the whole frame without an area.
  capture::PictureFit fit() const;
  // Pixels per screen point; 1 without an area or with an empty one.
  double scale() const;
  // The pixel a screen point falls on, inside the frame or not; none without an area, for an area
  // without width or height, or when the result is not a number.
  std::optional<PixelPoint> pixel(ScreenPoint point) const;
  // The pointer's pixel when it lies on the area's picture (edges included), otherwise none.
  std::optional<PixelPoint> pointer(ScreenPoint location) const;
};

// A soft white ring, most opaque (alpha) on the circle of `radius`, fading to nothing `width`
// inside and outside it.
struct RingShape {
  PixelPoint center;
  double radius = 0;
  double width = 0;
  double alpha = 0;

  // The ring's opacity at a distance from its centre.
  double opacityAt(double distance) const;
};

// A soft yellow disc around the pointer, brighter while a button is down.
struct HighlightShape {
  PixelPoint center;
  double innerRadius = 0;  // full colour inside
  double outerRadius = 0;  // clear from here
  double alpha = 0;
};
HighlightShape highlightAt(PixelPoint pointer, double scale, bool pressed);
inline constexpr double kHighlightRed = 1.0;
inline constexpr double kHighlightGreen = 0.85;
inline constexpr double kHighlightBlue = 0.1;

// The magnifying lens about the pointer and the ring that borders it.
struct LensShape {
  PixelPoint center;
  double zoom = 0;
  double radius = 0;      // the magnified disc; its edge fades over the last 1.5 pixels
  double squareHalf = 0;  // half the side of the square the lens is cut to
  RingShape border;
};
LensShape lensAt(PixelPoint pointer, double scale, double requestedZoom);

// The presses whose rings still show: one per press (a held button is one press), each for 0.5 s.
class ClickRings {
 public:
  struct Click {
    PixelPoint at;
    double time = 0;
    friend bool operator==(const Click&, const Click&) = default;
  };

  // One frame's look at the buttons; a press is counted only when clicks are drawn and the
  // pointer is in the frame.
  void observe(bool pressed, const std::optional<PixelPoint>& pointer, bool drawClicks, double now);
  // The rings at `now`, oldest first.
  std::vector<RingShape> rings(double now, double scale) const;
  const std::vector<Click>& clicks() const { return clicks_; }

 private:
  bool wasPressed_ = false;
  std::vector<Click> clicks_;
};

}  // namespace kovane::native
