#pragma once

// Drawing a recording's key labels (and its zooms) into its library file after capture.

#include <string>
#include <vector>

#include "core/core.h"
#include "database/recording.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::keystrokes::bake {

// Not part of this build yet: answers NotSupported.
runtime::Task<AppStatus> rebuild_library_file(CoreRef core, std::string recording_id);

// Starts the rebuild without waiting; a failure is logged "library file rebuild failed for {}: {}".
void spawn_rebuild(CoreRef core, std::string recording_id);

// The zooms a rebuild draws: the baked ones kept with the recording. Without stored zooms there
// is no plan in this build, so none.
AppResult<std::vector<database::ZoomSegment>> zooms_for_rebuild(const database::Recording& recording);

}  // namespace kovane::keystrokes::bake
