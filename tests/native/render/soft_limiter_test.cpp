// The soft limiter of folded export sound: samples up to the knee pass bit for bit, louder ones
// bend towards the bound and never reach it, and samples that are not numbers become silence.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/SoftLimiter.h"

namespace kovane::native::render {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

TEST(SoftLimiter, WorkedValues) {
  struct Case {
    float in;
    float out;
  };
  const Case cases[] = {
      {0.0f, 0.0f},      {0.5f, 0.5f},       {-0.6f, -0.6f},   {0.631f, 0.631f},   {-0.631f, -0.631f}, {0.7f, 0.69842f},
      {1.0f, 0.86225f},  {-1.0f, -0.86225f}, {1.5f, 0.89035f}, {-1.5f, -0.89035f}, {2.0f, 0.89099f},   {1e30f, 0.891f},
      {-1e30f, -0.891f}, {kNan, 0.0f},       {-kNan, 0.0f},    {kInfinity, 0.0f},  {-kInfinity, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const float out = softLimit(c.in);
    if (std::fabs(c.in) <= 0.631f || !std::isfinite(c.in)) {
      EXPECT_EQ(out, c.out);  // untouched, bit for bit, or silence
    } else {
      EXPECT_NEAR(out, c.out, 0.00001);
    }
  }
}

TEST(SoftLimiter, RisesWithTheInputAndStaysWithinItsBound) {
  float previous = 0;
  for (float x = 0.0f; x < 8.0f; x += 0.001f) {
    const float y = softLimit(x);
    ASSERT_GE(y, previous) << x;
    ASSERT_LE(y, kSoftLimitBound) << x;
    ASSERT_EQ(softLimit(-x), -y) << x;
    previous = y;
  }
  EXPECT_FLOAT_EQ(kSoftLimitBound, 0.891f);
}

}  // namespace
}  // namespace kovane::native::render
