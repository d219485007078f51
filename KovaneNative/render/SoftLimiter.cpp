/*
 * Limits sound one sample at a time with no state between calls, so a buffer may be split
 * anywhere.
 */
#include "render/SoftLimiter.h"

#include <cmath>

namespace kovane::native::render {
namespace {

constexpr float kKnee = 0.631f;
constexpr float kWidth = 0.26f;

}  // namespace

const float kSoftLimitBound = kKnee + kWidth;

float softLimit(float x) {
  if (!std::isfinite(x)) return 0.0f;
  const float magnitude = std::fabs(x);
  if (magnitude <= kKnee) return x;
  // Tanh starts with slope 1, so the curve leaves the knee without a corner; 0.891 gives over = 1
  // and comes out near 0.829.
  const float over = (magnitude - kKnee) / kWidth;
  const auto bent = static_cast<float>(std::tanh(static_cast<double>(over)));
  return std::copysign(kKnee + kWidth * bent, x);
}

void softLimit(float* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) samples[i] = softLimit(samples[i]);
}

}  // namespace kovane::native::render
