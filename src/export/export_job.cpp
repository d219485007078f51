/*
 * Translates export presets and job states to their wire names through tables indexed by the enum
 * value, and finds a preset again by searching its table.
 */
#include "export/export_job.h"

#include <array>

namespace kovane::exports {
namespace {
// Must keep the order of ExportPreset: K4 has the value 4 and so reads "4k".
constexpr std::array<std::string_view, 8> kPresetNames{"passthrough", "small",     "1080p", "high_quality",
                                                       "4k",          "audio_only", "gif",   "prores4444"};
constexpr std::array<std::string_view, 4> kStateNames{"running", "completed", "failed", "cancelled"};
}  // namespace

std::string_view wire_name(ExportPreset preset) { return kPresetNames[static_cast<size_t>(preset)]; }

std::optional<ExportPreset> export_preset_from_wire(std::string_view name) {
  for (size_t i = 0; i < kPresetNames.size(); ++i) {
    if (kPresetNames[i] == name) return static_cast<ExportPreset>(i);
  }
  return std::nullopt;
}

std::string_view wire_name(ExportJobState state) { return kStateNames[static_cast<size_t>(state)]; }

}  // namespace kovane::exports
