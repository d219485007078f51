// What the export services and the composition builders ask of an edit set.
#include <cmath>

#include "bridge/EditModels.h"
#include "render/Unicode.h"

namespace kovane::native {

bool ExportCaptions::hasVisibleBurnIn() const {
  if (!burnIn) return false;
  for (const auto& segment : segments) {
    // White space alone does not count: a segment of two spaces is passed over.
    if (!render::trimWhiteSpace(segment.text).empty()) return true;
  }
  return false;
}

// Built once on the first call and kept, so callers may hold on to the reference.
const VideoEditsParams& VideoEditsParams::empty() {
  static const VideoEditsParams value{};
  return value;
}

// Speed has a tolerance: 1.0000005 counts as 1, 1.001 does not.
bool VideoEditsParams::isNoOp() const {
  return cuts.empty() && std::abs(speed - 1) < 1e-6 && volume >= 0.999 && !crop && titles.empty() && !frame &&
         zooms.empty() && (!cursor || !cursor->draw) && speedRegions.empty() && regions.empty() && !camera && !fades &&
         !music && (!captions || !captions->hasVisibleBurnIn()) && !keystrokes;
}

// Cuts, speed, volume, fades and music are left out: speed 2 alone is no no-op, yet gives false
// here.
bool VideoEditsParams::needsVideoComposition() const {
  return crop || !titles.empty() || frame || !zooms.empty() || (cursor && cursor->draw) || !regions.empty() || camera ||
         (captions && captions->hasVisibleBurnIn()) || keystrokes;
}

}  // namespace kovane::native
