/*
 * Spreads a size in megabytes over the exported seconds to get bit rates, then picks the largest
 * height by the video rate. cap_for_preset can lower that height but not raise it, and leaves the
 * rates alone.
 */
#include "export/size_target.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "settings/settings_store.h"

namespace kovane::exports {

ExportTargetPlan plan_size_target(bool has_sound, double seconds, double megabytes) {
  if (!(std::isfinite(seconds) && seconds > 0)) seconds = 1;
  // In kilobits a second: 10 MB over 60 seconds give 80000 * 0.96 / 60 = 1280. With sound, 128 go
  // to the audio and 1152 to the video, which allows a height of 1080.
  const double total = megabytes * 1'000'000 * 8 / 1000 * 0.96 / seconds;
  ExportTargetPlan plan;
  plan.audio_kbps = !has_sound ? 0 : total < 600 ? 64 : 128;
  const double v = std::floor(total - plan.audio_kbps);
  const double raised = std::isnan(v) ? 250 : std::max(v, 250.0);
  // Casting a double too large for the integer type is undefined, so the value is limited before
  // the cast.
  const double limited = std::min(raised, 4294967295.0);
  plan.video_kbps = std::min<std::uint32_t>(static_cast<std::uint32_t>(limited), 40000);
  plan.max_height = plan.video_kbps < 1000 ? 720 : plan.video_kbps < 2500 ? 1080 : 2160;
  plan.clamped = v < 250;
  // Solves the rate formula backwards for the floor of 250, with the audio rate already chosen: 60
  // seconds at 64 kbps need 2.453 MB, rounded up to 2.5.
  plan.min_mb = std::ceil((plan.audio_kbps * 1000.0 + 250000) * 0.125 * seconds / 0.96 / 1'000'000 * 10) / 10;
  return plan;
}

ExportTargetPlan cap_for_preset(ExportTargetPlan plan, ExportPreset preset) {
  const std::uint32_t cap = preset == ExportPreset::Small   ? 540
                            : preset == ExportPreset::P1080 ? 1080
                            : preset == ExportPreset::K4    ? 2160
                                                            : plan.max_height;
  plan.max_height = std::min(plan.max_height, cap);
  return plan;
}

nlohmann::json size_target_to_value(const std::optional<ExportTargetPlan>& plan) {
  if (!plan) return nullptr;
  return nlohmann::json{{"video_kbps", plan->video_kbps},
                        {"audio_kbps", plan->audio_kbps},
                        {"max_height", plan->max_height},
                        {"clamped", plan->clamped},
                        {"min_mb", plan->min_mb}};
}

std::optional<std::uint32_t> gif_fps_setting(bool is_gif, const Core& core) {
  if (!is_gif) return std::nullopt;
  return settings::current_settings(core).recording.gif_fps;
}

std::optional<std::uint32_t> gif_max_width_setting(bool is_gif, const Core& core) {
  if (!is_gif) return std::nullopt;
  return settings::current_settings(core).recording.gif_max_width;
}

}  // namespace kovane::exports
