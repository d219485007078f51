#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> media_commands() { return {}; }

}  // namespace kovane::commands
