#pragma once

// The catalogue's writes to one recording row: title, favourite mark and deletion.

#include <cstdint>
#include <string_view>

#include "database/connection.h"
#include "errors/app_error.h"

namespace kovane::database {

// Each returns the number of rows changed (0 for an unknown id); updated_at becomes now.
AppResult<std::int64_t> set_recording_title(Db& db, std::string_view id, std::string_view title);
AppResult<std::int64_t> set_recording_favorite(Db& db, std::string_view id, bool favorite);

// Deletes the row in its own transaction; the schema takes the dependent rows with it.
AppStatus delete_recording_row(Db& db, std::string_view id);

}  // namespace kovane::database
