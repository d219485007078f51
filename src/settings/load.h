#pragma once

// The settings the application starts with: the stored document (or the defaults), repaired,
// validated and taken through the one-time migrations. Runs once, before Core exists.

#include <filesystem>
#include <memory>

#include "errors/app_error.h"
#include "settings/settings.h"

namespace kovane::database {
class Db;
}

namespace kovane::settings {

class SettingsStore;

// Where an unreadable or refused stored document is kept before anything can overwrite it.
inline constexpr const char* kUnreadableSettingsKey = "settings.unreadable";

AppResult<Settings> load_settings_document(database::Db& db);
AppResult<std::shared_ptr<SettingsStore>> load_settings(std::shared_ptr<database::Db> db);

// The appearance (theme and motion) of the document stored in the library file `database`, read
// without writing anything and before the library is opened, for the window's first colour and the
// page's first frame; the defaults (System) when there is no library, no document, or one that
// does not read.
AppearanceSettings stored_appearance(const std::filesystem::path& database);

}  // namespace kovane::settings
