/*
 * Finds an installed settings application by its desktop entry id and launches it. The installed
 * list is fetched anew on each call and searched in the order of the preference table.
 */
#include "platform/glib/DesktopSettings.h"

#include <gio/gio.h>

#include <array>
#include <memory>
#include <string_view>

namespace kovane::native::glib {
namespace {

// Desktop entry ids of the settings applications, preferred first.
constexpr std::array<std::string_view, 8> kSettingsApplications = {
    "org.gnome.Settings.desktop",    "gnome-control-center.desktop",  "systemsettings.desktop",
    "xfce-settings-manager.desktop", "cinnamon-settings.desktop",     "mate-control-center.desktop",
    "lxqt-config.desktop",           "budgie-control-center.desktop",
};

struct ListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

// The table is the outer loop, so its order decides and not that of the installed list. The result
// is borrowed from the list and must be used before the list is freed.
GAppInfo* findSettingsApplication(GList* installed) {
  for (const auto id : kSettingsApplications) {
    for (GList* item = installed; item != nullptr; item = item->next) {
      // Some entries have no id; the null check keeps them out of the string comparison.
      auto* info = G_APP_INFO(item->data);
      const char* itemId = g_app_info_get_id(info);
      if (itemId != nullptr && id == itemId) return info;
    }
  }
  return nullptr;
}

}  // namespace

bool openDesktopSettings() {
  std::unique_ptr<GList, ListFree> installed(g_app_info_get_all());
  GAppInfo* settings = findSettingsApplication(installed.get());
  if (settings == nullptr) return false;
  GError* raw = nullptr;
  const bool launched = g_app_info_launch(settings, nullptr, nullptr, &raw) != FALSE;
  // Frees the error of a failed launch; after a success it is null and nothing is freed.
  std::unique_ptr<GError, ErrorFree> error(raw);
  return launched;
}

}  // namespace kovane::native::glib
