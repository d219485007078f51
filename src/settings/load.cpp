/*
 * Turns the stored settings row into the Settings the program starts with. load_settings_document
 * reads the row, repairs and validates it, falls back to the defaults when it is missing or
 * refused, and then runs the marker-guarded migrations over the result, which load_settings puts
 * into a SettingsStore. A database error ends the load, while a bad document does not.
 * stored_appearance is a separate, shorter path that opens the database read-only and skips
 * repair, validation and migrations.
 */
#include "settings/load.h"

#include <array>

#include "database/connection.h"
#include "errors/app_error.h"
#include "logging/log.h"
#include "settings/app_settings_table.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "settings/validation.h"

namespace kovane::settings {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::settings";

// The marker is the app-setting key that records a finished migration. After change has run,
// applies must return false, so that repeating an interrupted migration does nothing.
struct Migration {
  std::string_view marker;
  bool (*applies)(const Settings&);
  void (*change)(Settings&);
};

// Order matters: with neither zoom marker present, a stored auto_suggest_zooms of false is turned
// on by the v1 entry and off again by the v2 entry, ending at false.
constexpr std::array<Migration, 5> kMigrations{{
    {"migration.screenshot_copy_to_clipboard_v1", [](const Settings& s) { return !s.screenshots.copy_to_clipboard; },
     [](Settings& s) { s.screenshots.copy_to_clipboard = true; }},
    {"migration.open_editor_after_capture_v1",
     [](const Settings& s) { return !s.screenshots.open_editor_after_capture; },
     [](Settings& s) { s.screenshots.open_editor_after_capture = true; }},
    {"migration.auto_suggest_zooms_v1", [](const Settings& s) { return !s.recording.auto_suggest_zooms; },
     [](Settings& s) { s.recording.auto_suggest_zooms = true; }},
    {"migration.auto_zoom_opt_in_v2", [](const Settings& s) { return s.recording.auto_suggest_zooms; },
     [](Settings& s) { s.recording.auto_suggest_zooms = false; }},
    {"migration.capture_panel_launch_v2", [](const Settings& s) { return !s.general.show_capture_panel; },
     [](Settings& s) { s.general.show_capture_panel = true; }},
}};

// Accelerators of earlier versions, replaced when the stored text is exactly the old one.
Settings replace_old_accelerators(Settings s) {
  const auto defaults = default_shortcut_settings();
  // Only these three actions are compared, case included; another action holding one of these
  // texts keeps it.
  if (s.shortcuts.start_stop == "CommandOrControl+Shift+R") s.shortcuts.start_stop = defaults.start_stop;
  if (s.shortcuts.pause_resume == "CommandOrControl+Shift+P") s.shortcuts.pause_resume = defaults.pause_resume;
  if (s.shortcuts.screenshot == "CommandOrControl+Shift+S") s.shortcuts.screenshot = defaults.screenshot;
  return s;
}

AppStatus store_document(database::Db& db, const Settings& settings) {
  auto text = serialize_settings(settings);
  // Serializing comes first, so a failure here leaves the stored row as it was.
  if (!text) return std::unexpected(text.error());
  return put_app_setting(db, "settings", *text);
}

}  // namespace

AppResult<Settings> load_settings_document(database::Db& db) {
  auto row = get_app_setting(db, "settings");
  if (!row) return std::unexpected(row.error());
  const bool stored = row->has_value();
  Settings settings = default_settings();

  if (stored) {
    const std::string& text = **row;
    std::optional<AppErrorCode> refused;
    auto parsed = parse_settings_json(text);
    if (!parsed) {
      refused = AppErrorCode::Internal;
      log::warn(kTarget, "stored settings were unreadable ({}); using defaults", display_name(*refused));
    } else if (auto repaired = validate_settings(clear_duplicate_shortcuts(replace_old_accelerators(*parsed)))) {
      settings = std::move(*repaired);
    } else if (auto as_stored = validate_settings(clear_duplicate_shortcuts(*parsed))) {
      // The second try leaves the old accelerators in, so a document that fails only with the
      // replacements still loads. Both tries work on copies of *parsed.
      settings = std::move(*as_stored);
    } else {
      refused = as_stored.error().code;
      log::warn(kTarget, "stored settings were invalid ({}); using defaults", display_name(*refused));
    }
    // Keep the refused text before a migration or a save can overwrite the row.
    if (refused) {
      // After a refusal settings holds the defaults but stored stays true, so a migration below
      // may still save over the row. Failing to keep the text therefore ends the load.
      if (auto kept = put_app_setting(db, kUnreadableSettingsKey, text); !kept) return std::unexpected(kept.error());
    }
  }

  for (const auto& migration : kMigrations) {
    auto marker = get_app_setting(db, migration.marker);
    if (!marker) return std::unexpected(marker.error());
    if (marker->has_value()) continue;
    // Without a stored document nothing is changed, yet the marker is written, so a document saved
    // later is not migrated.
    if (stored && migration.applies(settings)) {
      migration.change(settings);
      // Saved before the marker: if the marker write fails, the next start finds the change
      // already made.
      if (auto saved = store_document(db, settings); !saved) return std::unexpected(saved.error());
    }
    if (auto done = put_app_setting(db, migration.marker, "done"); !done) return std::unexpected(done.error());
  }
  return settings;
}

AppearanceSettings stored_appearance(const std::filesystem::path& database) {
  std::error_code ec;
  if (!std::filesystem::exists(database, ec)) return {};
  auto connection = database::Connection::open_read_only(database);
  if (!connection) return {};
  database::Db db(std::move(*connection));
  auto row = get_app_setting(db, "settings");
  if (!row || !row->has_value()) return {};
  // The whole document is read, so a wrong value in any section gives the default appearance too.
  auto parsed = parse_settings_json(**row);
  return parsed ? parsed->appearance : AppearanceSettings{};
}

AppResult<std::shared_ptr<SettingsStore>> load_settings(std::shared_ptr<database::Db> db) {
  // Must finish before db is moved into the store; db must not be null.
  auto settings = load_settings_document(*db);
  if (!settings) return std::unexpected(settings.error());
  return std::make_shared<SettingsStore>(std::move(db), std::move(*settings));
}

}  // namespace kovane::settings
