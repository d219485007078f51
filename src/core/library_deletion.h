#pragma once

// Deleting a library item: its file to the Trash, its row, then its side files. The row goes only
// once the file is gone, and a process killed in between is settled at the next start, so the
// library never keeps a row whose file it sent away (see database/trash_journal.h).

#include <string>

#include "core/core.h"
#include "database/recording.h"
#include "database/screenshots.h"
#include "database/trash_journal.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane {

// Moves the item's file to the Trash (when anything is at its path) and deletes its row. When
// the Trash refuses, the row and the file stay as they were and the Trash's error is returned.
runtime::Task<AppStatus> trash_and_delete(CoreRef core, database::TrashItem kind, std::string id,
                                          std::string file_path);

// The files kept beside a recording or a screenshot, each removed only when it lies in its own
// folder of the library; failures are ignored.
void remove_recording_side_files(const Core& core, const database::Recording& recording);
void remove_screenshot_side_files(const Core& core, const database::Screenshot& screenshot);

// At start-up: each deletion a previous run left halfway ends as the file says. A file still at
// its path was never moved, so its item stays, and an entry the Trash wrote for it without it is
// removed from the Trash; a file that is gone takes its row and side files.
void settle_interrupted_deletions(const Core& core);

}  // namespace kovane
