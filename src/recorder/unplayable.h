#pragma once

// Interrupted sessions whose capture holds nothing playable (a kill before the first fragment
// leaves only the movie's header): no recovery can ever succeed, so such a session is settled
// once, its capture kept in the Trash where the user can find it, and never offered again.

#include <filesystem>
#include <string>

#include "core/core.h"
#include "errors/app_error.h"
#include "platform/native/media.h"
#include "recorder/recovery.h"
#include "runtime/runtime.h"

namespace kovane::recorder::recovery {

// What a recovery needs to know first: the capture's facts, or RecoveryFailed "…couldn't be
// read…" when it cannot be probed, "…doesn't contain any playable video." when it holds no
// picture time.
runtime::Task<AppResult<native::MediaInfo>> probe_playable(CoreRef core, std::filesystem::path capture);

// Settles a session whose capture `probe_playable` refused with `reason`: the capture goes to the
// Trash, the session folder when now empty, and the row becomes 'empty' with the error the user
// is given ("{reason} Its data was moved to the Trash."), which is returned. When the Trash
// refuses, nothing changes and the Trash's error is returned.
runtime::Task<AppResult<AppError>> settle_unplayable(CoreRef core, RecordingSessionRow row,
                                                     std::filesystem::path capture, AppError reason);

// At start-up, before the page can list them: each interrupted session whose capture holds
// nothing playable is settled, and the user is told once. Takes the recorder's operation lock.
runtime::Task<void> settle_unplayable_sessions(CoreRef core);

}  // namespace kovane::recorder::recovery
