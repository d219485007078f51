/*
 * Decides whether an event is allowed in a state and where it leads, from a constant table with
 * one rule per event. A rule packs its accepting states into a bit mask; no current state is
 * stored here, so callers keep it and write back the result. Both the rules and the event texts
 * are indexed by the event's number, so their order must follow RecorderEvent.
 */
#include "recorder/state_machine.h"

#include <array>

#include <fmt/format.h>

namespace kovane::recorder {
namespace {

using S = RecorderState;

// Each state needs its own bit, so the enum's values must stay below the width of unsigned.
constexpr unsigned bit(S state) {
  return 1u << static_cast<unsigned>(state);
}
template <class... States>
constexpr unsigned any_of(States... states) {
  return (bit(states) | ...);
}

struct Rule {
  unsigned from;  // one bit per accepting state
  S to;
};

// Indexed by event.
constexpr std::array<Rule, 11> kRules{{
    {any_of(S::Idle, S::Completed, S::Failed), S::Preparing},       // StartRecording
    {any_of(S::Preparing), S::Recording},                           // BeginCapture
    {any_of(S::Recording), S::Paused},                              // Pause
    {any_of(S::Paused), S::Recording},                              // Resume
    {any_of(S::Recording, S::Paused), S::Stopping},                 // Stop
    {any_of(S::Recording, S::Paused, S::Stopping), S::Finalizing},  // FinishCapture
    {any_of(S::Finalizing), S::Processing},                         // Process
    {any_of(S::Processing, S::Recovering), S::Completed},           // Complete
    {any_of(S::Preparing, S::Recording, S::Paused, S::Stopping, S::Finalizing, S::Processing, S::Recovering),
     S::Failed},                                                        // Fail
    {any_of(S::Idle, S::Completed, S::Failed), S::Recovering},          // RecoverRecording
    {any_of(S::Idle, S::Preparing, S::Completed, S::Failed), S::Idle},  // Reset
}};

constexpr std::array<std::string_view, 11> kEventTexts{
    "start a recording",   "begin capture", "pause", "resume", "stop", "finish capture", "process", "complete", "fail",
    "recover a recording", "reset"};

}  // namespace

std::string_view event_text(RecorderEvent event) {
  return kEventTexts[static_cast<std::size_t>(event)];
}

AppResult<RecorderState> transition(RecorderState state, RecorderEvent event) {
  // The event must be a declared one, as the index is not checked.
  const Rule& rule = kRules[static_cast<std::size_t>(event)];
  // Pause from Recording gives Paused; from Paused the bit is not in the mask and the caller gets
  // InvalidState.
  if (rule.from & bit(state)) return rule.to;
  return std::unexpected(AppError::make(AppErrorCode::InvalidState, fmt::format("Can't {} while the recorder is {}.",
                                                                                event_text(event), wire_name(state))));
}

}  // namespace kovane::recorder
