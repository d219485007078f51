#pragma once

// The library schema as an ordered list of migrations; the version reached is kept in the
// file's own `PRAGMA user_version`.

#include <cstdint>
#include <span>
#include <string_view>

#include "database/connection.h"
#include "errors/app_error.h"

namespace kovane::database {

struct Migration {
  std::int64_t version;
  std::string_view sql;  // a batch of statements, run as one
};

inline constexpr std::int64_t kSchemaVersion = 12;

// Versions 1 to 12, ascending.
std::span<const Migration> migrations();

SqlResult<std::int64_t> schema_version(Connection& connection);

// Applies every migration newer than the stored version, each in its own transaction. A failed
// migration is rolled back and returned; later ones are not tried. A version newer than this
// program knows is left alone.
AppStatus migrate(Connection& connection);

}  // namespace kovane::database
