/*
 * Picks the desktop entry that will open the link schemes, then edits the text of mimeapps.list in
 * memory and writes it back once at the end. An installed entry is preferred if it declares all
 * the schemes; otherwise one is written for the running program before any default names it. A
 * failed write ends the registration with its error, while schemes that already have a default are
 * passed over.
 */
#include "shell/link_handler.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include <fmt/format.h>

#include "shell/deep_link.h"
#include "shell/gobject_ptr.h"

namespace kovane::shell {
namespace {

constexpr const char* kDefaults = "Default Applications";

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, KeyFileDeleter>;

std::string scheme_type(std::string_view scheme) {
  return fmt::format("x-scheme-handler/{}", scheme);
}

// A missing file reads as empty text, from which a new mimeapps.list is built.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The installed entry, found in the data folders the desktop searches.
bool installed_entry_handles(const LinkHandlerSetup& setup) {
  // The user's folder is tried before the shared ones. A single file must declare all the schemes;
  // partial matches in several folders do not add up.
  if (entry_handles_schemes(setup.data_home / "applications" / setup.installed_entry, setup.schemes)) return true;
  for (const auto& dir : setup.data_dirs) {
    if (entry_handles_schemes(dir / "applications" / setup.installed_entry, setup.schemes)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::filesystem::path> xdg_data_dirs(const char* value) {
  std::vector<std::filesystem::path> dirs;
  std::string_view rest = value && value[0] != '\0' ? value : "/usr/local/share:/usr/share";
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // Relative and empty pieces are dropped: "/a::rel:/b" gives /a and /b.
    if (!dir.empty() && dir.front() == '/') dirs.emplace_back(dir);
    // The last piece has no colon, and npos + 1 wraps to 0, so without this break the loop would
    // never advance.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

bool entry_handles_schemes(const std::filesystem::path& path, std::span<const std::string> schemes) {
  KeyFilePtr file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  gsize count = 0;
  gchar** types = g_key_file_get_string_list(file.get(), "Desktop Entry", "MimeType", &count, nullptr);
  if (!types) return false;
  bool all = true;
  for (const auto& scheme : schemes) {
    const std::string wanted = scheme_type(scheme);
    bool found = false;
    for (gsize i = 0; i < count && !found; ++i) found = wanted == types[i];
    // A miss is recorded rather than returned at once, so that the type list is still freed below.
    all = all && found;
  }
  g_strfreev(types);
  return all;
}

std::optional<std::string> with_default_application(std::string_view mimeapps, const std::string& mime_type,
                                                    const std::string& entry) {
  KeyFilePtr file(g_key_file_new());
  // GLib drops comments and translated keys on loading unless told to keep them, and the rewritten
  // text would lose them.
  const auto flags = static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
  if (!mimeapps.empty() && !g_key_file_load_from_data(file.get(), mimeapps.data(), mimeapps.size(), flags, nullptr)) {
    return std::nullopt;  // a file the desktop could not read either is left as the user has it
  }
  // A key that is present but empty counts as having no default and is filled in.
  if (GCharPtr current(g_key_file_get_string(file.get(), kDefaults, mime_type.c_str(), nullptr));
      current && current.get()[0] != '\0') {
    return std::nullopt;
  }
  // The value is a list in this format, hence the closing semicolon.
  g_key_file_set_string(file.get(), kDefaults, mime_type.c_str(), (entry + ";").c_str());
  gsize length = 0;
  GCharPtr text(g_key_file_to_data(file.get(), &length, nullptr));
  return std::string(text.get(), length);
}

std::expected<LinkHandlerOutcome, std::string> register_link_handler(const LinkHandlerSetup& setup) {
  LinkHandlerOutcome outcome;
  if (setup.schemes.empty()) return outcome;
  if (installed_entry_handles(setup)) {
    outcome.entry = setup.installed_entry;
  } else {
    outcome.entry = setup.handler_entry;
    const auto path = setup.data_home / "applications" / setup.handler_entry;
    auto written =
        write_file_if_changed(path, scheme_handler_entry(setup.product_name, setup.executable, setup.schemes));
    if (!written) return std::unexpected(written.error());
    outcome.entry_written = *written;
  }

  // Without a default, and without the desktop's MIME cache, a link opens nothing at all.
  const auto mimeapps = setup.config_home / "mimeapps.list";
  std::string text = read_text(mimeapps);
  bool changed = false;
  for (const auto& scheme : setup.schemes) {
    const std::string type = scheme_type(scheme);
    // Only the presence of an answer matters, even if it names this very entry. With no callback
    // set, the file's own text decides alone.
    if (setup.current_default && setup.current_default(type)) continue;
    if (auto updated = with_default_application(text, type, outcome.entry)) {
      // Each edit starts from the previous result, so two schemes both end up in the one text
      // written below.
      text = std::move(*updated);
      changed = true;
      outcome.defaults_set.push_back(type);
    }
  }
  if (changed) {
    // A mimeapps.list that links into the user's own dotfiles is written where it points.
    std::error_code ec;
    // If checking or resolving the link fails, ec is set and the plain path is written instead.
    const auto target =
        std::filesystem::is_symlink(mimeapps, ec) ? std::filesystem::weakly_canonical(mimeapps, ec) : mimeapps;
    if (auto written = write_file_if_changed(ec ? mimeapps : target, text); !written) {
      return std::unexpected(written.error());
    }
  }
  return outcome;
}

}  // namespace kovane::shell
