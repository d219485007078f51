#pragma once

// The session journal (table recording_sessions): one row per recording session, so that a
// session cut short can be found again at the next start. Each statement holds the library
// connection's lock for itself only.

#include <optional>
#include <string_view>

#include "errors/app_error.h"

namespace kovane::database {
class Db;
}

namespace kovane::recorder {

// A new row in state 'preparing', started and updated now.
AppStatus journal_insert(database::Db& db, std::string_view session_id, std::string_view temp_path,
                         std::string_view source_json, std::string_view config_json);

// Sets the row's state and time stamp, and its error text when one is given (none keeps the
// stored one). A session without a row is not an error.
AppStatus journal_update_state(database::Db& db, std::string_view session_id, std::string_view state,
                               std::optional<std::string_view> error);

// Records where the finish is about to move the session's file, before it moves it: a crash in
// between leaves the file findable at one of the two places. None: the move did not happen.
AppStatus journal_set_destination(database::Db& db, std::string_view session_id,
                                  std::optional<std::string_view> destination);

// Interrupted rows whose session did reach the library (a crash after the recording was stored
// and before its row was closed) end as the recording's status says: 'completed' or 'recovered'.
AppStatus journal_settle_stored(database::Db& db);

// Ends the row in `state` ('completed' or 'recovered') with the library recording made from it.
AppStatus journal_link_recording(database::Db& db, std::string_view session_id, std::string_view state,
                                 std::string_view recording_id);

}  // namespace kovane::recorder
