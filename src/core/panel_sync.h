#pragma once

// Keeps the native capture dock and camera bubble in step with the recorder and the settings.
// Every synchronisation recomputes the whole state from snapshots and sends it, so any number of
// them may run at once; the last to reach the native layer decides. Never fails its caller.

#include <nlohmann/json_fwd.hpp>

#include "core/core.h"
#include "recorder/snapshot.h"
#include "runtime/runtime.h"

namespace kovane {
namespace settings {
struct Settings;
}

// Whether the dock is to be shown: always while recording or paused, else as the settings say
// unless the user closed it from the dock in this run.
bool capture_panel_wanted(const recorder::RecorderSnapshot& snapshot, const settings::Settings& settings,
                          bool dismissed);

// The dock's contents ("update_capture_panel").
nlohmann::json capture_panel_state(const recorder::RecorderSnapshot& snapshot, const settings::Settings& settings);

// The camera bubble's parameters ("update_camera_bubble").
nlohmann::json camera_bubble_params(const recorder::RecorderSnapshot& snapshot, const settings::Settings& settings);

// Shows or hides the dock, then sends its contents (when shown) and brings the bubble in line.
runtime::Task<void> sync_capture_panel(CoreRef core);

// Sends the dock's contents, then brings the bubble in line.
runtime::Task<void> send_capture_panel_state(CoreRef core);

runtime::Task<void> sync_camera_bubble(CoreRef core);

}  // namespace kovane
