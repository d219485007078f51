#pragma once

// The recorder's ten states and the eleven events that move it between them.

#include "errors/app_error.h"
#include "recorder/snapshot.h"

namespace kovane::recorder {

enum class RecorderEvent {
  StartRecording,
  BeginCapture,
  Pause,
  Resume,
  Stop,
  FinishCapture,
  Process,
  Complete,
  Fail,
  RecoverRecording,
  Reset
};

// "start a recording", "begin capture", ...: the event as refusals name it.
std::string_view event_text(RecorderEvent event);

// The state an event leads to, or InvalidState "Can't {event} while the recorder is {state}.".
// Pure: it changes nothing.
AppResult<RecorderState> transition(RecorderState state, RecorderEvent event);

// Recording or paused: the states in which a capture runs.
inline bool is_active(RecorderState state) {
  return state == RecorderState::Recording || state == RecorderState::Paused;
}

// Idle, completed or failed: no operation is under way.
inline bool is_at_rest(RecorderState state) {
  return state == RecorderState::Idle || state == RecorderState::Completed || state == RecorderState::Failed;
}

}  // namespace kovane::recorder
