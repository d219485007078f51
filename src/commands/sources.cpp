#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> sources_commands() { return {}; }

}  // namespace kovane::commands
