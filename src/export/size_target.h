#pragma once

// A wish to fit an export into a number of megabytes, turned into bit rates and a largest
// height; the caps each preset puts on that height; and the GIF settings a GIF export sends.

#include <cstdint>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "core/core.h"
#include "export/export_job.h"

namespace kovane::exports {

struct ExportTargetPlan {
  std::uint32_t video_kbps = 0;  // 250 to 40000
  std::uint32_t audio_kbps = 0;  // 0, 64 or 128
  std::uint32_t max_height = 0;  // 720, 1080 or 2160 before the preset's cap
  bool clamped = false;          // the size was too small: the video rate sits at its floor
  double min_mb = 0;             // the smallest target that reaches the floor, to a tenth
  bool operator==(const ExportTargetPlan&) const = default;
};

// 4 % of the size is left for the container; a duration that is not a number above 0 counts as
// 1 second.
ExportTargetPlan plan_size_target(bool has_sound, double seconds, double megabytes);

// The plan with its largest height held to the preset's ("small" 540, "1080p" 1080, "4k" 2160).
ExportTargetPlan cap_for_preset(ExportTargetPlan plan, ExportPreset preset);

// {"audio_kbps", "clamped", "max_height", "min_mb", "video_kbps"}, or null without a plan.
nlohmann::json size_target_to_value(const std::optional<ExportTargetPlan>& plan);

// The current settings' GIF frame rate and largest width, for a GIF export only.
std::optional<std::uint32_t> gif_fps_setting(bool is_gif, const Core& core);
std::optional<std::uint32_t> gif_max_width_setting(bool is_gif, const Core& core);

}  // namespace kovane::exports
