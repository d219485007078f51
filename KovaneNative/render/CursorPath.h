#pragma once

// The recorded pointer at export: the cursor track's samples moved into output time, the pointer
// at any output time (nearest sample, optionally smoothed), its motion-blur trail, its fade when
// idle and its drawn size. Built once per render, read from every frame thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/EditModels.h"
#include "render/TimeMap.h"

namespace kovane::native::render {

// One line of the cursor track.
struct CursorSample {
  double t = 0;
  double x = 0;
  double y = 0;
  std::string cursor = "arrow";
  std::optional<std::string> down;
  std::optional<std::string> up;
  std::optional<double> size;

  // None unless the line is a JSON object with numbers under "t", "x" and "y".
  static std::optional<CursorSample> parse(std::string_view line);
};

class CursorPath {
 public:
  struct Point {
    double x = 0;
    double y = 0;
    std::string cursor;
    std::optional<double> size;
  };
  struct Weighted {
    Point point;
    double weight = 1;
  };

  CursorPath(std::vector<CursorSample> samples, std::vector<double> joins);

  const std::vector<CursorSample>& samples() const { return samples_; }
  const std::vector<double>& activity() const { return activity_; }

  std::optional<Point> point(double t, double smoothing) const;
  std::vector<Weighted> blurTrail(double t, double smoothing) const;
  std::optional<double> lastActivity(double atOrBefore) const;
  std::optional<double> nextActivity(double atOrAfter) const;
  // The pointer's opacity at t for an idle-hiding setting; none when it is not drawn.
  std::optional<double> visibility(double t, std::optional<double> hideIdleSeconds) const;

 private:
  std::vector<CursorSample> samples_;
  std::vector<double> activity_;
  std::vector<double> joins_;
};

// The edit's cursor track read and placed; none when the cursor is not drawn or nothing is left.
// An unreadable track is logged and gives none; `unreadable` is then set.
std::optional<CursorPath> loadCursorPath(const VideoEditsParams& edits, const std::optional<std::string>& trackPath,
                                         const TimeMap& map, bool* unreadable = nullptr);

// The shape names a system pointer is drawn for; any other name draws the arrow.
inline constexpr std::string_view kCursorShapes[] = {
    "arrow",    "ibeam",       "pointing",  "open-hand", "closed-hand",  "crosshair",   "resize-h",
    "resize-v", "not-allowed", "drag-copy", "drag-link", "context-menu", "disappearing"};
// The table's own name for a recorded shape name: itself when listed, else "arrow".
std::string_view cursorShapeKey(std::string_view name);

}  // namespace kovane::native::render
