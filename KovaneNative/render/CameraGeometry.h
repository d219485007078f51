#pragma once

// Where the screen picture and the camera go on the output canvas for each camera layout, the
// eased change between layouts, and the layout timeline of an edit. Rectangles are canvas pixels
// measured from the top-left corner. Pure functions.

#include <limits>
#include <vector>

#include "bridge/EditModels.h"
#include "bridge/SharedModels.h"

namespace kovane::native::render {

struct CameraArrangement {
  Rect screen;
  Rect camera;
  double cornerRadius = 0;
  double opacity = 1;
  double borderWidth = 0;
  double shadow = 0;
  friend bool operator==(const CameraArrangement&, const CameraArrangement&) = default;
};

// A camera layout in output time.
struct PlacedCameraLayout {
  double start = -std::numeric_limits<double>::infinity();
  double end = std::numeric_limits<double>::infinity();
  ExportCameraLayoutKind kind = ExportCameraLayoutKind::overlay;
  ExportCameraSide side = ExportCameraSide::right;
  bool cutIn = false;
  friend bool operator==(const PlacedCameraLayout&, const PlacedCameraLayout&) = default;
};

namespace CameraGeometry {

CameraArrangement layout(ExportCameraLayoutKind kind, ExportCameraSide side, const ExportCameraEdits& edits,
                         double width, double height, const Rect& content, double frameRadius);
CameraArrangement interpolate(const CameraArrangement& from, const CameraArrangement& to, double progress);

// Layouts with end after start, sorted, with overlay fillers in every gap and at both ends.
std::vector<PlacedCameraLayout> timeline(const std::vector<PlacedCameraLayout>& layouts);
// The arrangement at output time t, eased over the transition into the current entry.
CameraArrangement arrangementAt(const std::vector<PlacedCameraLayout>& entries, double t,
                                const ExportCameraEdits& edits, double width, double height, const Rect& content,
                                double frameRadius);

}  // namespace CameraGeometry
}  // namespace kovane::native::render
