/*
 * Holds the basic operations on the session record: copying its public part, clearing it, moving
 * its state and acknowledging a finished recording. Reads and changes go through with_session, so
 * a check and the write that depends on it happen under one lock.
 */
#include "recorder/recorder.h"

#include <fmt/format.h>

#include "core/core.h"
#include "core/events.h"

namespace kovane::recorder {

// Copies just the RecorderSnapshot base, so paths, config and the disk guard stay inside the
// recorder.
RecorderSnapshot snapshot_of(const Session& session) {
  return static_cast<const RecorderSnapshot&>(session);
}

void clear_session(Session& session) {
  session = Session{};
}

// A refused event leaves the state untouched and returns the reason.
AppResult<RecorderState> apply_transition(const Core& core, RecorderEvent event) {
  return core.recorder->with_session([&](Session& session) -> AppResult<RecorderState> {
    auto next = transition(session.state, event);
    if (next) session.state = *next;
    return next;
  });
}

AppResult<RecorderSnapshot> acknowledge(const Core& core) {
  auto refused = core.recorder->with_session([](Session& session) -> std::optional<AppError> {
    if (session.state == RecorderState::Completed || session.state == RecorderState::Failed) {
      // The guard is told to stop before clearing drops the session's pointer to it; afterwards
      // the session could no longer reach it.
      if (session.disk_guard) session.disk_guard->abort();
      clear_session(session);
      return std::nullopt;
    }
    if (session.state == RecorderState::Idle) return std::nullopt;
    return AppError::make(AppErrorCode::InvalidState, fmt::format("The recorder is {}.", wire_name(session.state)));
  });
  if (refused) return std::unexpected(std::move(*refused));
  // Runs after the lock is released: recorder_snapshot takes the same mutex, which must not be
  // locked twice by one thread.
  emit_recorder_state(core);
  return recorder_snapshot(core);
}

}  // namespace kovane::recorder

namespace kovane {

recorder::RecorderSnapshot recorder_snapshot(const Core& core) {
  return core.recorder->with_session([](const recorder::Session& session) { return recorder::snapshot_of(session); });
}

}  // namespace kovane
