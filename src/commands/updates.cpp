#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> updates_commands() { return {}; }

}  // namespace kovane::commands
