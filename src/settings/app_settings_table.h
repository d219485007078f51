#pragma once

// One row of the library's app_settings table by key: the settings document, the one-time
// migration markers, the style presets and other subsystems' flags. Each call holds the
// connection's lock for its one statement.

#include <optional>
#include <string>
#include <string_view>

#include "errors/app_error.h"

namespace kovane::database {
class Db;
}

namespace kovane::settings {

// The stored value_json text, or nullopt when the key has no row.
AppResult<std::optional<std::string>> get_app_setting(database::Db& db, std::string_view key);

// Inserts the row, or replaces its value and time stamp; the value is stored as given.
AppStatus put_app_setting(database::Db& db, std::string_view key, std::string_view value);

}  // namespace kovane::settings
