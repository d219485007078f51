#pragma once

// The sound tracks of a finished capture (a recording, or a recovered one) mixed into the one
// track every player plays, before the file reaches the library, and what the file then holds.

#include <optional>
#include <string>

#include "core/core.h"
#include "platform/native/media.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// Merges the file's sound tracks in place; a failure is logged as "audio tracks were left
// separate for {whose}: {code}" and leaves the file as it was. Then probes the file; none when
// the probe fails.
runtime::Task<std::optional<native::MediaInfo>> merge_sound_tracks(CoreRef core, std::string path, std::string whose);

}  // namespace kovane::recorder
