#pragma once

// The single gate of the settings document, and the rule for a folder the user may choose.

#include <string>
#include <string_view>

#include "errors/app_error.h"
#include "settings/settings.h"

namespace kovane::settings {

// The normalised document, or the first broken rule (InvalidRequest, or the folder's error).
AppResult<Settings> validate_settings(Settings settings);

// Inside the home folder or on an external volume, not reserved, not a file, and not leading
// elsewhere through a link (also for a folder that does not exist yet: its nearest existing
// parent is checked). Returns the trimmed text; refusals are InvalidPath.
AppResult<std::string> validate_folder(std::string_view text);

}  // namespace kovane::settings
