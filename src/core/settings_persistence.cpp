/*
 * Changes the stored settings and tells the rest of the program. Every change passes through
 * update_settings_and_notify, which edits a copy, validates and stores it, and announces it only
 * on success.
 */
#include "core/settings_persistence.h"

#include <nlohmann/json.hpp>

#include "core/panel_sync.h"
#include "logging/log.h"
#include "platform/host.h"
#include "settings/app_settings_table.h"
#include "settings/library_folders.h"
#include "settings/settings_json.h"
#include "settings/settings_store.h"
#include "settings/validation.h"

namespace kovane {
namespace {

// Returns the validated settings, not the input, so callers announce exactly what was serialised.
AppResult<settings::Settings> validate_and_store(database::Db& db, settings::Settings next) {
  auto validated = settings::validate_settings(std::move(next));
  if (!validated) return validated;
  auto text = settings::serialize_settings(*validated);
  if (!text) return std::unexpected(text.error());
  if (auto stored = settings::put_app_setting(db, "settings", *text); !stored) return std::unexpected(stored.error());
  return validated;
}

// Shortcuts and folder access are updated before the event goes out. Without a host, only the
// folder step runs.
void announce(const CoreRef& core, const settings::Settings& stored) {
  if (core->host) core->host->apply_shortcuts(stored);
  settings::allow_library_folders(*core);
  if (!core->host) return;
  // The settings are already stored here, so an exception must not turn the save into a failure.
  try {
    core->host->emit("settings://changed", settings::settings_to_value(stored));
  } catch (const std::exception& e) {
    log::warn("kovane_capture_lib::core", "could not serialize `{}` payload: {}", "settings://changed", e.what());
  }
}

}  // namespace

AppResult<settings::Settings> save_settings_and_notify(const CoreRef& core, settings::Settings settings) {
  return update_settings_and_notify(core, [&](settings::Settings& current) { current = std::move(settings); });
}

AppResult<settings::Settings> update_settings_and_notify(const CoreRef& core,
                                                         const std::function<void(settings::Settings&)>& change) {
  if (!core->settings) return std::unexpected(AppError::internal("The settings are not loaded."));
  auto& store = *core->settings;
  // The change is applied to a copy of the current settings, so a rejected one leaves them
  // untouched.
  auto stored = store.write([&](const settings::Settings& current) {
    settings::Settings next = current;
    change(next);
    return validate_and_store(*store.db(), std::move(next));
  });
  if (!stored) return stored;
  announce(core, *stored);
  return stored;
}

runtime::Task<AppStatus> set_capture_panel_shown(CoreRef core, bool shown) {
  auto saved = update_settings_and_notify(core, [&](settings::Settings& s) { s.general.show_capture_panel = shown; });
  if (!saved) co_return std::unexpected(saved.error());
  // Cleared only after a successful save. Were it left true, an idle capture_panel_wanted would
  // give true && !true, and the dock would stay hidden despite the setting.
  core->capture_panel_dismissed.store(false);
  co_await sync_capture_panel(core);
  // When the dock is hidden, the sync above sends no contents; this call does.
  co_await send_capture_panel_state(core);
  co_return AppStatus{};
}

}  // namespace kovane
