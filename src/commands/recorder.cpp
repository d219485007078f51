// The recorder's commands. Recovering an interrupted session into the library is not here yet:
// it answers NotSupported through the command table.

#include "commands/registry.h"
#include "recorder/recovery.h"

namespace kovane::commands {
namespace {

// Takes no recorder lock: the listing leaves the running session's row alone by itself.
runtime::Task<CommandResult> list_recoverable_sessions(Call& call) {
  auto sessions = recorder::recovery::list_interrupted_sessions(call.state());
  if (!sessions) co_return std::unexpected(Rejection(sessions.error()));
  co_return recorder::recovery::write_recoverable_sessions_json<nlohmann::json>(*sessions);
}

runtime::Task<CommandResult> discard_session(Call& call) {
  auto id = call.required<std::string>("session_id");
  if (!id) co_return std::unexpected(id.error());
  // Checked before the recorder's lock is taken.
  if (auto valid = validate_identifier(*id); !valid) co_return std::unexpected(Rejection(valid.error()));
  if (auto discarded = co_await recorder::recovery::discard_session(call.core(), std::move(*id)); !discarded) {
    co_return std::unexpected(Rejection(discarded.error()));
  }
  co_return nullptr;
}

constexpr CommandEntry kCommands[] = {
    {"list_recoverable_sessions", &list_recoverable_sessions},
    {"discard_session", &discard_session},
};

}  // namespace

std::span<const CommandEntry> recorder_commands() {
  return kCommands;
}

}  // namespace kovane::commands
