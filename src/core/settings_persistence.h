#pragma once

// The only way a changed settings document becomes the application's settings: checked, stored,
// put in place, then announced (shortcuts, media access, "settings://changed").

#include <functional>

#include "core/core.h"
#include "errors/app_error.h"
#include "runtime/runtime.h"
#include "settings/settings.h"

namespace kovane {

// Stores `settings` (validated) and returns the stored document. On an error nothing is stored,
// replaced, applied or emitted.
AppResult<settings::Settings> save_settings_and_notify(const CoreRef& core, settings::Settings settings);

// Read-modify-write: `change` edits a copy of the current document while the write lock is
// held, so two overlapping changes of different fields both survive.
AppResult<settings::Settings> update_settings_and_notify(const CoreRef& core,
                                                         const std::function<void(settings::Settings&)>& change);

// Switches general.show_capture_panel and shows or hides the capture dock at once; clears the
// "closed by the user" flag either way.
runtime::Task<AppStatus> set_capture_panel_shown(CoreRef core, bool shown);

}  // namespace kovane
