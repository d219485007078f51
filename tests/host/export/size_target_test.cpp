/*
 * Checks how a target size in megabytes, a length in seconds and the presence of sound become an
 * export plan, and how that plan is then capped by a preset and written as JSON. The first test
 * compares whole plans, while the second passes results of the same planning function into the
 * later steps.
 */
#include "export/size_target.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kovane::exports {
namespace {

TEST(SizeTarget, PlansRatesAndHeightsFromTheSize) {
  struct Case {
    const char* name;
    bool sound;
    double seconds;
    double megabytes;
    // In order: video rate, audio rate, height, clamped flag and least megabytes. The JSON check
    // below names them for the first case: 1152, 128, 1080, false, 3.0.
    ExportTargetPlan plan;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"10 MB for a minute", true, 60, 10, {1152, 128, 1080, false, 3.0}},
      {"1 MB for ten minutes", true, 600, 1, {250, 64, 720, true, 24.6}},
      {"100 MB for 30 s, silent", false, 30, 100, {25600, 0, 2160, false, 1.0}},
      {"4 GB for 5 s", true, 5, 4096, {40000, 128, 2160, false, 0.3}},
      {"no duration counts as a second", true, 0, 10, plan_size_target(true, 1, 10)},
      {"nor does a duration that is not a number", true, nan, 10, plan_size_target(true, 1, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plan_size_target(c.sound, c.seconds, c.megabytes), c.plan);
  }
}

TEST(SizeTarget, PresetsCapTheHeightAndThePlanTravelsAsJson) {
  const ExportTargetPlan plan = plan_size_target(false, 30, 100);
  EXPECT_EQ(cap_for_preset(plan, ExportPreset::Small).max_height, 540u);
  EXPECT_EQ(cap_for_preset(plan, ExportPreset::P1080).max_height, 1080u);
  EXPECT_EQ(cap_for_preset(plan, ExportPreset::K4).max_height, 2160u);
  EXPECT_EQ(cap_for_preset(plan, ExportPreset::HighQuality).max_height, 2160u);
  // A preset only lowers the height: this plan already stands at 720, so K4 does not raise it.
  EXPECT_EQ(cap_for_preset(plan_size_target(true, 600, 1), ExportPreset::K4).max_height, 720u);
  EXPECT_EQ(size_target_to_value(plan_size_target(true, 60, 10)).dump(),
            R"({"audio_kbps":128,"clamped":false,"max_height":1080,"min_mb":3.0,"video_kbps":1152})");
  EXPECT_TRUE(size_target_to_value(std::nullopt).is_null());
}

}  // namespace
}  // namespace kovane::exports
