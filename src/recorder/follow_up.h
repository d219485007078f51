#pragma once

// The passes over a new library recording once the recorder has reached completed: the merge of
// its sound tracks (awaited; a no-op for a recording whose sounds were mixed while recording), then
// the polishing pass and the automatic GIF, which run on their own and report through events and
// notifications. A failing pass leaves the recording as that pass found it.

#include <string>

#include "core/core.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// A GIF is limited to 120 seconds, with half a second of tolerance.
inline constexpr double kGifLimitSeconds = 120;

runtime::Task<void> run_follow_up_passes(CoreRef core, std::string recording_id, std::string file_path,
                                         double duration_seconds);

// Emits "motion://polishing" started, applies the automatic zooms, draws the key labels when the
// recording has any, and emits the final state ("zoomed" or "unchanged"), also after an error.
runtime::Task<void> auto_zoom_pass_task(CoreRef core, std::string recording_id, bool has_keystrokes);

}  // namespace kovane::recorder
