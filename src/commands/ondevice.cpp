#include "commands/registry.h"

namespace kovane::commands {

std::span<const CommandEntry> ondevice_commands() { return {}; }

}  // namespace kovane::commands
