#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> motion_commands() { return {}; }

}  // namespace kovane::commands
