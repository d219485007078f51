#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> recorder_commands() { return {}; }

}  // namespace kovane::commands
