#pragma once

// The teleprompter script a recording was read from, if any.

#include <optional>
#include <string>
#include <string_view>

#include "database/connection.h"
#include "errors/app_error.h"

namespace kovane::database {

// The script stored with the recording, or nullopt when it has none.
AppResult<std::optional<std::string>> load_recording_script(Db& db, std::string_view recording_id);

}  // namespace kovane::database
