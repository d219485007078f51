/*
 * Joins the free room on the recordings volume with the bytes the library database has on record,
 * and writes the result as JSON. The settings are read first, then the volume, then the database,
 * and the first failure ends the work without a partial status.
 */
#include "storage/storage_status.h"

#include <nlohmann/json.hpp>

#include "core/core.h"
#include "database/connection.h"
#include "settings/settings_store.h"
#include "settings/text.h"
#include "storage/free_space.h"

namespace kovane::storage {
namespace {

// Both sums are 0 over no rows; the statement takes no parameters.
constexpr std::string_view kLibraryBytes =
    "SELECT (SELECT COALESCE(SUM(file_size), 0) FROM recordings WHERE status != 'deleted') + "
    "(SELECT COALESCE(SUM(file_size), 0) FROM screenshots)";

AppResult<std::int64_t> library_bytes(database::Db& db) {
  auto sum = db.with([](database::Connection& conn) -> database::SqlResult<std::int64_t> {
    auto stmt = conn.prepare(kLibraryBytes);
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // The sum should give one row even for empty tables, so a missing row is treated as an error
    // and not as 0.
    if (!*row) return std::unexpected(database::SqliteError::query_returned_no_rows());
    return stmt->column_int64(0);
  });
  if (!sum) return std::unexpected(database::app_error_from_sqlite(sum.error()));
  return *sum;
}

}  // namespace

AppResult<StorageStatus> compute_storage_status(const Core& core) {
  // Taken from a snapshot, so the settings lock is already released during the disk and database
  // calls.
  const std::string folder = settings::settings_snapshot(core).storage.recordings_dir;
  auto space = free_disk_space(folder);
  if (!space) return std::unexpected(space.error());

  StorageStatus status;
  // The lookup above needs the raw bytes of the path. The reported copy is repaired, because dump
  // throws on invalid UTF-8.
  status.recordings.path = settings::to_valid_utf8(folder);
  status.recordings.total_bytes = space->total_bytes;
  status.recordings.available_bytes = space->available_bytes;
  status.recordings.level = storage_level_for(space->available_bytes);

  if (!core.db) return std::unexpected(AppError::internal("The library database is not open."));
  auto bytes = library_bytes(*core.db);
  if (!bytes) return std::unexpected(bytes.error());
  // A negative sum would become a huge number in the unsigned field, so it is reported as 0.
  status.library_bytes = *bytes > 0 ? static_cast<std::uint64_t>(*bytes) : 0;
  return status;
}

// One body serves both JSON types, which keeps their content equal. With ordered_json the order of
// these assignments is the order of the keys in the text.
template <class Json>
Json write_storage_status_json(const StorageStatus& status) {
  Json recordings = Json::object();
  recordings["path"] = status.recordings.path;
  recordings["total_bytes"] = status.recordings.total_bytes;
  recordings["available_bytes"] = status.recordings.available_bytes;
  recordings["level"] = recorder::wire_name(status.recordings.level);
  Json out = Json::object();
  out["recordings"] = std::move(recordings);
  out["library_bytes"] = status.library_bytes;
  return out;
}

// The template body is visible only in this source file, so the two forms that others may link to
// are instantiated here.
template nlohmann::json write_storage_status_json<nlohmann::json>(const StorageStatus&);
template nlohmann::ordered_json write_storage_status_json<nlohmann::ordered_json>(const StorageStatus&);

std::string serialize_storage_status(const StorageStatus& status) {
  return write_storage_status_json<nlohmann::ordered_json>(status).dump();
}

}  // namespace kovane::storage
