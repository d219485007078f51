#include "shell/user_folders.h"

#include <glib.h>

namespace kovane::shell {

std::optional<std::string> user_folder(UserFolder kind, std::string_view home) {
  // GLib reads HOME and the user's folder list once per process; under another home (HOME
  // changed since) its answer belongs to someone else.
  const char* glib_home = g_get_home_dir();
  if (glib_home == nullptr || std::string_view(glib_home) != home) return std::nullopt;
  const char* folder =
      g_get_user_special_dir(kind == UserFolder::Videos ? G_USER_DIRECTORY_VIDEOS : G_USER_DIRECTORY_PICTURES);
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return std::string(folder);
}

}  // namespace kovane::shell
