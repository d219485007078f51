#pragma once

#include <filesystem>
#include <memory>

#include "database/connection.h"
#include "errors/app_error.h"

namespace kovane::database {

inline constexpr int kBusyTimeoutMs = 5000;

// Opens "library.sqlite3" for the process: creates it when missing (owner-only permissions),
// turns on WAL, synchronous NORMAL and foreign keys, sets the busy timeout and brings the schema
// up to date. The first failure is returned; a file that is not a database is never replaced.
AppResult<std::shared_ptr<Db>> open_library(const std::filesystem::path& file);

// Closes the library at the end of the process, so that "library.sqlite3" alone holds everything
// (its journal written back and removed). A close that fails is logged; the process ends anyway.
AppStatus close_library(Db& db);

}  // namespace kovane::database
