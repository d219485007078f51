#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> export_commands() { return {}; }

}  // namespace kovane::commands
