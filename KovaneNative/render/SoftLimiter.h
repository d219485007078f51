#pragma once

// The soft limiter an export's folded sound passes through, sample by sample: up to the knee
// (0.631) a sample stays exactly as it is; a louder one bends smoothly towards kSoftLimitBound
// (0.891, -1 dBFS), so music or a second track laid over a loud voice never reaches full scale.
// A sample that is not a finite number becomes silence.

#include <cstddef>

namespace kovane::native::render {

// The loudest magnitude it gives.
extern const float kSoftLimitBound;

float softLimit(float x);
// In place.
void softLimit(float* samples, std::size_t count);

}  // namespace kovane::native::render
