#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> app_commands() { return {}; }

}  // namespace kovane::commands
