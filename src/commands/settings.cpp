#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> settings_commands() { return {}; }

}  // namespace kovane::commands
