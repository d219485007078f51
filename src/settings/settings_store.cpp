/*
 * Reads the settings through the core's store, with the default document standing in when there is
 * none.
 */
#include "settings/settings_store.h"

#include "core/core.h"

namespace kovane::settings {

Settings settings_snapshot(const Core& core) {
  if (!core.settings) return default_settings();
  return core.settings->snapshot();
}

Settings current_settings(const Core& core) {
  return settings_snapshot(core);
}

}  // namespace kovane::settings
