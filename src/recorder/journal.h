#pragma once

// The session journal (table recording_sessions): one row per recording session, so that a
// session cut short can be found again at the next start.

#include <optional>
#include <string_view>

#include "errors/app_error.h"

namespace kovane::database {
class Db;
}

namespace kovane::recorder {

// Sets the row's state and time stamp, and its error text when one is given (none keeps the
// stored one). A session without a row is not an error.
AppStatus journal_update_state(database::Db& db, std::string_view session_id, std::string_view state,
                               std::optional<std::string_view> error);

}  // namespace kovane::recorder
