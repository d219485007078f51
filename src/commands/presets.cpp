#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> presets_commands() { return {}; }

}  // namespace kovane::commands
