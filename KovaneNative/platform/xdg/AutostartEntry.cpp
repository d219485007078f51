/*
 * Keeps the launch-at-login setting in a desktop entry file, whose presence and switch-off keys
 * are the whole state. The functions that read, write and remove it take the path as a parameter,
 * so they work on any file, not just the current user's entry.
 */
#include "platform/xdg/AutostartEntry.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "bridge/Log.h"
#include "platform/xdg/UserDefaults.h"

namespace kovane::native::xdg {
namespace {

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The Exec value: the path as one quoted argument, escaped once for the argument and once more
// for the entry's string syntax; "%" doubled so it is not read as a field code.
std::string quotedExec(const std::filesystem::path& executable) {
  // In the file, "$" becomes two backslashes and "$": the string syntax reduces them to one, which
  // then escapes the "$" inside the quotes. A backslash needs four, halved to two and then to one.
  // "100%" becomes "100%%".
  std::string out = "\"";
  for (char c : executable.string()) {
    if (c == '"' || c == '`' || c == '$') {
      out += "\\\\";
    } else if (c == '\\') {
      out += "\\\\\\\\";
      continue;
    } else if (c == '%') {
      out += '%';
    }
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::filesystem::path autostartEntryPath() {
  return configHome() / "autostart" / (std::string(kApplicationIdentifier) + ".desktop");
}

AutostartState readAutostartState(const std::filesystem::path& entry) {
  std::ifstream in(entry);
  // A file that exists but cannot be opened counts as not registered too.
  if (!in) return AutostartState::notRegistered;
  bool inEntry = false;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      // Keys count only inside this group, so a "Hidden=true" under another heading, such as an
      // action's, has no effect.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    const std::string value = trim(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") return AutostartState::disabled;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return AutostartState::disabled;
  }
  // Reached when no key switches the entry off, even if the file is empty.
  return AutostartState::enabled;
}

std::expected<void, std::string> writeAutostartEntry(const std::filesystem::path& entry,
                                                     const std::filesystem::path& executable) {
  std::error_code ec;
  std::filesystem::create_directories(entry.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=kovane capture\n"
       << "Exec=" << quotedExec(executable) << "\n"
       << "Terminal=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  // Two changes at once each write a temporary of their own; the last rename wins whole.
  return replaceFile(entry, text.str());
}

std::expected<void, std::string> removeAutostartEntry(const std::filesystem::path& entry) {
  std::error_code ec;
  // Removing a file that is not there sets no error, so switching off twice succeeds.
  std::filesystem::remove(entry, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::filesystem::path currentExecutable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without /proc the bare program name is used, which leaves finding it to the PATH search at
  // login.
  return ec ? std::filesystem::path("kovane-capture") : path;
}

}  // namespace kovane::native::xdg
