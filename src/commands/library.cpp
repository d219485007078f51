#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> library_commands() { return {}; }

}  // namespace kovane::commands
