#pragma once

// Launch at login as the desktop's autostart entry ($XDG_CONFIG_HOME/autostart/<id>.desktop).

#include <filesystem>
#include <string>

#include "bridge/NativeError.h"

namespace kovane::native::xdg {

enum class AutostartState { enabled, notRegistered, disabled };

// Where the entry lives for the current user.
std::filesystem::path autostartEntryPath();

// enabled: the entry exists and is not switched off (Hidden=true or an autostart flag of false);
// disabled: it exists but is switched off; notRegistered: there is none.
AutostartState readAutostartState(const std::filesystem::path& entry);

// Writes the entry for `executable` under a temporary name and renames it into place.
// The error text describes what went wrong.
std::expected<void, std::string> writeAutostartEntry(const std::filesystem::path& entry,
                                                     const std::filesystem::path& executable);
std::expected<void, std::string> removeAutostartEntry(const std::filesystem::path& entry);

// The running program, as the entry should start it.
std::filesystem::path currentExecutable();

}  // namespace kovane::native::xdg
