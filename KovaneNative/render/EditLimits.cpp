/*
 * Checks an edit's speeds and mark counts against fixed limits and returns the first failure as an
 * error with a sentence for the user.
 */
#include "render/EditLimits.h"

#include <cmath>

namespace kovane::native::render {
namespace {

constexpr double kSlowest = 0.25;
constexpr double kFastest = 4;
constexpr std::size_t kMostRegions = 50;

// Both bounds are allowed, so 0.25 and 4 pass; NaN and infinity do not.
bool withinSpeeds(double speed) {
  return std::isfinite(speed) && speed >= kSlowest && speed <= kFastest;
}

NativeStatus refuse(const char* message) {
  return std::unexpected(NativeError(ErrorCode::invalidRequest, message));
}

}  // namespace

NativeStatus checkEditLimits(const VideoEditsParams& edits) {
  if (!withinSpeeds(edits.speed)) return refuse("Speed must be between 0.25\u00d7 and 4\u00d7.");
  // Counted before the loop, which therefore visits at most 50 regions.
  if (edits.speedRegions.size() > kMostRegions) return refuse("A video can have up to 50 speed regions.");
  for (const auto& region : edits.speedRegions) {
    if (!withinSpeeds(region.speed)) return refuse("A speed region must be between 0.25\u00d7 and 4\u00d7.");
  }
  if (edits.regions.size() > kMostRegions) return refuse("A video can have up to 50 blurs, boxes and labels.");
  return {};
}

}  // namespace kovane::native::render
