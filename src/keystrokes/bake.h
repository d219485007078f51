#pragma once

// Bringing a recording's library file up to date with its key labels and zooms before it leaves
// the program.

#include <string>

#include "core/core.h"
#include "runtime/runtime.h"

namespace kovane::keystrokes::bake {

// Fails, keeping the underlying code, with "The keystroke labels couldn't be brought up to date in
// this recording's file ({}). Nothing was handed out."; an unknown recording fails this way with
// NotFound. Waits for a rebuild of the same recording under way, then rebuilds only a file that
// does not match the labels and zooms the recording should show.
runtime::Task<AppStatus> ensure_baked(CoreRef core, std::string id);

// The same for a caller that holds the recording's lock, so the file it hands out next cannot be
// rewritten or deleted meanwhile.
runtime::Task<AppStatus> ensure_baked_while_locked(CoreRef core, std::string id);

}  // namespace kovane::keystrokes::bake
