/*
 * Checks the recorder's state rules at two levels. The first test feeds each pairing of the listed
 * events and ten states to transition(), which needs no recorder, and compares the results with a
 * table. The second puts a core's session into a chosen state, calls acknowledge(), then looks at
 * the answer, the emitted events and the session itself.
 */
#include "recorder/state_machine.h"

#include <gtest/gtest.h>

#include "host/core/test_core.h"
#include "recorder/recorder.h"

namespace kovane::recorder {
namespace {

using E = RecorderEvent;
using S = RecorderState;

TEST(RecorderTransition, AcceptsEachEventOnlyInItsStates) {
  struct Case {
    E event;
    // In a state missing from this list the event must be refused with InvalidState.
    std::vector<S> accepted;
    S to;
  };
  const Case cases[] = {
      {E::StartRecording, {S::Idle, S::Completed, S::Failed}, S::Preparing},
      {E::BeginCapture, {S::Preparing}, S::Recording},
      {E::Pause, {S::Recording}, S::Paused},
      {E::Resume, {S::Paused}, S::Recording},
      {E::Stop, {S::Recording, S::Paused}, S::Stopping},
      {E::FinishCapture, {S::Recording, S::Paused, S::Stopping}, S::Finalizing},
      {E::Process, {S::Finalizing}, S::Processing},
      {E::Complete, {S::Processing, S::Recovering}, S::Completed},
      {E::Fail,
       {S::Preparing, S::Recording, S::Paused, S::Stopping, S::Finalizing, S::Processing, S::Recovering},
       S::Failed},
      {E::RecoverRecording, {S::Idle, S::Completed, S::Failed}, S::Recovering},
      {E::Reset, {S::Idle, S::Preparing, S::Completed, S::Failed}, S::Idle},
  };
  for (const auto& c : cases) {
    // Walks the states by number, so the bound has to match the number of enumerators; a state
    // numbered 10 or above would go untested.
    for (int i = 0; i < 10; ++i) {
      const auto state = static_cast<S>(i);
      SCOPED_TRACE(std::string(event_text(c.event)) + " in " + std::string(wire_name(state)));
      const bool accepted = std::find(c.accepted.begin(), c.accepted.end(), state) != c.accepted.end();
      auto next = transition(state, c.event);
      // Must stop on a mismatch: the branches below read either the value or the error, and only
      // one of them exists.
      ASSERT_EQ(next.has_value(), accepted);
      if (accepted) {
        EXPECT_EQ(*next, c.to);
      } else {
        EXPECT_EQ(next.error().code, AppErrorCode::InvalidState);
        EXPECT_EQ(next.error().message, "Can't " + std::string(event_text(c.event)) + " while the recorder is " +
                                            std::string(wire_name(state)) + ".");
      }
    }
  }
  // Spelled out in full because the loop builds its expected messages from event_text and
  // wire_name, so a wrong word in either would match itself.
  EXPECT_EQ(transition(S::Idle, E::Pause).error().message, "Can't pause while the recorder is idle.");
  EXPECT_EQ(transition(S::Recording, E::RecoverRecording).error().message,
            "Can't recover a recording while the recorder is recording.");
}

TEST(Acknowledge, ReturnsAFinishedRecorderToIdleAndRefusesABusyOne) {
  struct Case {
    S state;
    bool accepted;
  };
  for (const auto& c : {Case{S::Completed, true}, Case{S::Failed, true}, Case{S::Idle, true}, Case{S::Preparing, false},
                        Case{S::Recording, false}, Case{S::Recovering, false}}) {
    SCOPED_TRACE(wire_name(c.state));
    testing::TestCore t;
    // Fills the session with leftovers so that the reset shows; untouched fields could pass the
    // checks below without one.
    t.core->recorder->with_session([&](Session& s) {
      s.state = c.state;
      s.session_id = "S";
      s.completed_recording_id = "R";
      s.elapsed_seconds = 12;
      s.low_space_warned = true;
    });
    auto answer = acknowledge(*t.core);
    const auto states = t.host->events_named("recorder://state");
    if (!c.accepted) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().message, "The recorder is " + std::string(wire_name(c.state)) + ".");
      // A refusal has no side effects: no event goes out and the state stays as it was.
      EXPECT_TRUE(states.empty());
      EXPECT_EQ(recorder_snapshot(*t.core).state, c.state);
      continue;
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->state, S::Idle);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].payload["state"], "idle");
    // An idle recorder also answers and emits one event, but what happens to its leftover fields
    // is not checked.
    if (c.state != S::Idle) {
      EXPECT_FALSE(answer->completed_recording_id);
      EXPECT_FALSE(answer->session_id);
      EXPECT_EQ(answer->elapsed_seconds, 0);
      // Read from the session because the snapshot does not carry this flag.
      EXPECT_FALSE(t.core->recorder->with_session([](Session& s) { return s.low_space_warned; }));
    }
  }
}

}  // namespace
}  // namespace kovane::recorder
