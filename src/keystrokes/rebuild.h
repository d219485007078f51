#pragma once

// Drawing a recording's key labels (and its zooms) into its library file after capture. Every
// rebuild renders from the clean capture, the untouched capture kept aside the first time the
// library file is rewritten, so labels and zooms are never drawn over earlier ones.

#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "database/recording.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::keystrokes::bake {

// What a rebuild does with zooms: none in the file, zooms in the file, or as the row says now.
enum class RebuildZooms { Remove, Add, Keep };

// Brings the library file in line with the labels the row shows and the zooms asked for, one
// rebuild of a recording at a time. True when nothing had to change; false when the file was
// rendered anew or the clean capture went back in its place. On failure the previous library
// file stays.
runtime::Task<AppResult<bool>> rebuild_library_file(CoreRef core, std::string recording_id, RebuildZooms zooms);

// The same for a caller that already holds the recording's lock (core/recording_locks.h).
runtime::Task<AppResult<bool>> rebuild_while_locked(CoreRef core, std::string recording_id, RebuildZooms zooms);

// The rebuild with Keep, started without waiting: a failure is logged, a changed file announced.
void spawn_rebuild(CoreRef core, std::string recording_id);

// The zooms a rebuild draws: those stored with the recording (even none), else the plan from its
// cursor track checked against the edit rules over the whole recording (none when it breaks them).
AppResult<std::vector<database::ZoomSegment>> zooms_for_rebuild(const Core& core, const database::Recording& recording);

// Moves `from` onto `to`, replacing it; across volumes through a new hidden copy beside `to`.
AppStatus restore_capture(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kovane::keystrokes::bake
