#pragma once

// The strokes drawn on screen during a recording: the drawing overlay adds them (main thread), the
// effects compositor burns them into the frames (a capture thread). One per process; every
// operation takes `lock` itself and holds it only for the change or the copy.

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace kovane::native {

// A point in global screen coordinates: X root-window pixels, origin at the top-left.
struct ScreenPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// Straight (not premultiplied) sRGB components from 0 to 1.
struct StrokeColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  friend bool operator==(const StrokeColor&, const StrokeColor&) = default;
};

class AnnotationStore {
 public:
  struct Stroke {
    std::vector<ScreenPoint> points;
    StrokeColor color;
    double width = 0;  // points
    friend bool operator==(const Stroke&, const Stroke&) = default;
  };

  static AnnotationStore& shared();
  AnnotationStore() = default;

  void beginStroke(ScreenPoint at, StrokeColor color, double width);
  // Extends the last stroke; nothing when there is none.
  void addPoint(ScreenPoint point);
  // Removes the last stroke; nothing when there is none.
  void undo();
  // Removes every stroke; an empty store keeps its version.
  void clear();

  // The strokes, oldest first, and the version they belong to (one more on every change).
  std::pair<std::vector<Stroke>, std::int64_t> snapshot() const;

 private:
  mutable std::mutex lock_;
  std::vector<Stroke> strokes_;
  std::int64_t version_ = 0;
};

}  // namespace kovane::native
