#pragma once

// The sample times of a GIF export.

#include <cstdint>
#include <vector>

namespace kovane::native::render {

// Ticks of 1/600 s: start + i / fps for i below max(1, floor(duration * fps)), never more than
// `maxFrames` (the GIF writer's cap), so no caller reserves room for a runaway count.
std::vector<std::int64_t> gifFrameTimes(std::int64_t fps, double start, double duration, std::int64_t maxFrames);

}  // namespace kovane::native::render
