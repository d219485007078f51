#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> projects_commands() { return {}; }

}  // namespace kovane::commands
