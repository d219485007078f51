#pragma once

// The sound tracks of a file that has more than one (a capture made before its sounds were mixed
// while recording) joined into the one track every player plays.

#include <string>

#include "core/core.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// Merges the file's sound tracks in place; a file with one track is left as it is. A failure is
// logged as "audio tracks were left separate for {whose}: {code}" and leaves the file as it was.
runtime::Task<void> merge_sound_tracks(CoreRef core, std::string path, std::string whose);

}  // namespace kovane::recorder
