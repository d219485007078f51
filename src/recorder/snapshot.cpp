/*
 * Translates recorder states and storage levels to their wire names by table lookup, and state
 * names back by a linear search that yields nullopt for an unknown name.
 */
#include "recorder/snapshot.h"

#include <array>

namespace kovane::recorder {
namespace {
// Indexed by the enumerator's value, so the order must match RecorderState: Paused is 3 and gives
// "paused".
constexpr std::array<std::string_view, 10> kStateNames{"idle",       "preparing",  "recording", "paused", "stopping",
                                                       "finalizing", "processing", "completed", "failed", "recovering"};
constexpr std::array<std::string_view, 3> kStorageLevelNames{"ok", "low", "critical"};
}  // namespace

std::string_view wire_name(RecorderState state) {
  return kStateNames[static_cast<std::size_t>(state)];
}

std::optional<RecorderState> recorder_state_from_wire(std::string_view name) {
  for (std::size_t i = 0; i < kStateNames.size(); ++i) {
    if (kStateNames[i] == name) return static_cast<RecorderState>(i);
  }
  return std::nullopt;
}

std::string_view wire_name(StorageLevel level) {
  return kStorageLevelNames[static_cast<std::size_t>(level)];
}

}  // namespace kovane::recorder
