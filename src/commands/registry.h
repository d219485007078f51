#pragma once

#include <span>
#include <string_view>

#include "commands/command.h"

namespace kovane::commands {

// The 103 command names the page may invoke, matched exactly (case-sensitive, byte for byte).
// A name whose owner has not been built answers NotSupported with a sentence naming the feature.
const CommandEntry* find_command(std::string_view name);
std::span<const std::string_view> all_command_names();
// What a command of the surface answers while its owner is not built: NotSupported with a
// sentence naming the feature.
AppError not_built_error(std::string_view name);

// Each command group lists the commands it implements.
std::span<const CommandEntry> app_commands();
std::span<const CommandEntry> export_commands();
std::span<const CommandEntry> library_commands();
std::span<const CommandEntry> media_commands();
std::span<const CommandEntry> motion_commands();
std::span<const CommandEntry> ondevice_commands();
std::span<const CommandEntry> presets_commands();
std::span<const CommandEntry> projects_commands();
std::span<const CommandEntry> recorder_commands();
std::span<const CommandEntry> settings_commands();
std::span<const CommandEntry> sources_commands();
std::span<const CommandEntry> updates_commands();

}  // namespace kovane::commands
