#pragma once

// The soft limiter exports pass their mixed sound through when sounds meet in one track: samples up to
// the knee (0.631) stay as they are, louder ones bend smoothly towards 0.891, so music or a second
// track laid over a loud voice never clips. Samples that are not finite become silence.

#include <cstddef>

namespace kovane::native {

float softLimit(float x);
void softLimit(float* samples, std::size_t count);

}  // namespace kovane::native
