#include "database/library_database.h"

#include <system_error>

#include "database/migrations.h"
#include "logging/log.h"

namespace kovane::database {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::database";

SqlStatus configure(Connection& connection) {
  if (auto set = connection.pragma_update("journal_mode", "WAL"); !set) return set;
  if (auto set = connection.pragma_update("synchronous", "NORMAL"); !set) return set;
  if (auto set = connection.pragma_update("foreign_keys", "ON"); !set) return set;
  // Listing a large library reads every page of it: read them from the page cache in place rather
  // than copied out a page at a time, and keep more of them between two listings.
  if (auto set = connection.pragma_update("mmap_size", "268435456"); !set) return set;
  if (auto set = connection.pragma_update("cache_size", "-16384"); !set) return set;
  return connection.busy_timeout(kBusyTimeoutMs);
}

}  // namespace

AppResult<std::shared_ptr<Db>> open_library(const std::filesystem::path& file) {
  auto connection = Connection::open(file);
  if (!connection) return std::unexpected(app_error_from_sqlite(connection.error()));
  // The library names every file the user recorded; other accounts have no business reading it.
  std::error_code ignored;
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ignored);
  if (auto configured = configure(*connection); !configured) {
    return std::unexpected(app_error_from_sqlite(configured.error()));
  }
  if (auto migrated = migrate(*connection); !migrated) return std::unexpected(migrated.error());
  return std::make_shared<Db>(std::move(*connection));
}

AppStatus close_library(Db& db) {
  if (auto closed = db.close(); !closed) {
    log::error(kTarget, "could not close the library database: {}", closed.error().message);
    return std::unexpected(AppError{AppErrorCode::Database, "The library database reported an error."});
  }
  log::info(kTarget, "closed the library database");
  return {};
}

}  // namespace kovane::database
