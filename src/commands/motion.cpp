// The zoom suggestions the editor proposes from a recording's cursor track.

#include "commands/prewritten.h"
#include "commands/recording_arg.h"
#include "commands/registry.h"
#include "motion/plan.h"

namespace kovane::commands {
namespace {

// Runs straight through without awaiting: an id that recording_id_arg refuses ends the call before
// any planning, and a planning error goes back as it is. The plan leaves as finished JSON text, so
// no value tree is built.
runtime::Task<CommandResult> suggest_zooms(Call& call) {
  auto id = recording_id_arg(call);
  if (!id) co_return std::unexpected(id.error());
  auto suggestion = motion::plan_zooms(call.state(), *id);
  if (!suggestion) co_return std::unexpected(suggestion.error());
  co_return prewritten(motion::serialize_zoom_suggestion(*suggestion));
}

constexpr CommandEntry kMotionCommands[] = {
    {"suggest_zooms", &suggest_zooms},
};

}  // namespace

std::span<const CommandEntry> motion_commands() {
  return kMotionCommands;
}

}  // namespace kovane::commands
