/*
 * Spaces a GIF's sample times evenly from a start second and returns them as ticks.
 */
#include "render/GifFrameTimes.h"

#include <algorithm>
#include <cmath>

#include "render/Ticks.h"

namespace kovane::native::render {

std::vector<std::int64_t> gifFrameTimes(std::int64_t fps, double start, double duration, std::int64_t maxFrames) {
  if (!(duration > 0) || fps <= 0 || maxFrames <= 0) return {};
  const double n = std::floor(duration * static_cast<double>(fps));
  // Clamping before the cast keeps a huge product out of the integer conversion; 0.05 s at 10 fps
  // floors to 0 and still gives one frame.
  const auto count = static_cast<std::int64_t>(std::clamp(n, 1.0, static_cast<double>(maxFrames)));
  std::vector<std::int64_t> times;
  times.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    times.push_back(toTicks(start + static_cast<double>(i) / static_cast<double>(fps)));
  }
  return times;
}

}  // namespace kovane::native::render
