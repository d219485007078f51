/*
 * Turns GLib's ordered locale names into language ids, dropping repeats while keeping the first
 * position.
 */
#include "platform/glib/PreferredLanguages.h"

#include <glib.h>

#include <algorithm>

namespace kovane::native {

std::optional<std::string> bcpFromLocaleName(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::string id(name);
  std::replace(id.begin(), id.end(), '_', '-');
  return id;
}

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> ids;
  for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr; ++name) {
    auto id = bcpFromLocaleName(*name);
    // GLib also lists variants of a locale: "de_DE.UTF-8" and "de_DE" both give "de-DE", which is
    // kept once, while "de" stays as its own entry.
    if (id && std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(std::move(*id));
  }
  return ids;
}

}  // namespace kovane::native
