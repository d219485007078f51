#pragma once

// Starting a recording: the configuration completed from the settings and checked, the session
// folder and journal row made, the desktop prepared and the native capture asked to start.

#include <filesystem>
#include <optional>
#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "recorder/config.h"
#include "recorder/snapshot.h"
#include "runtime/runtime.h"
#include "settings/settings.h"

namespace kovane::recorder {

struct CameraTrackFiles {
  std::string screen_path;
  std::string camera_path;
};

// The screen file ("screen.mov" or "screen.mp4") and "camera.mp4" of a session folder; none
// without a camera overlay.
std::optional<CameraTrackFiles> camera_track_paths(const std::optional<CameraOverlayConfig>& camera,
                                                   const std::filesystem::path& session_folder,
                                                   ContainerFormat container);

// The configuration with the three values the settings decide: the cursor track, the smoothed
// cursor and a camera overlay's separate track.
RecordingConfig with_settings_overrides(RecordingConfig config, const settings::Settings& settings);

// Takes the recorder's operation lock for the whole start. Refusals before the session begins
// leave the recorder untouched; later failures put it back to idle and return the error.
runtime::Task<AppResult<RecorderSnapshot>> start(CoreRef core, RecordingConfig config);

}  // namespace kovane::recorder
