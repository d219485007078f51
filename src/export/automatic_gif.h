#pragma once

// The GIF a finished recording gets when the user asked for one: the recording exported at the
// GIF preset with default edits (only the zooms already drawn into its file), sound kept, no
// trim and a name the export chooses.

#include <string>
#include <vector>

#include "core/core.h"
#include "database/recording_tracks.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"
#include "settings/enums.h"

namespace kovane::exports {

struct AutomaticGif {
  std::string recording_id;
  settings::ContainerFormat container = settings::ContainerFormat::Mp4;
  std::vector<database::ZoomSegment> zooms;
};

// Starts the export and returns without waiting for it; its refusal otherwise.
runtime::Task<AppStatus> start_automatic_gif(CoreRef core, AutomaticGif request);

}  // namespace kovane::exports
