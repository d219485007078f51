#include "recorder/recorder.h"

#include "core/core.h"

namespace kovane::recorder {

RecorderSnapshot snapshot_of(const Session& session) {
  return RecorderSnapshot{
      .state = session.state,
      .session_id = session.session_id,
      .source = session.source,
      .started_at = session.started_at,
      .elapsed_seconds = session.elapsed_seconds,
      .output_width = session.output_width,
      .output_height = session.output_height,
      .microphone_enabled = session.microphone_enabled,
      .system_audio_enabled = session.system_audio_enabled,
      .microphone_muted = session.microphone_muted,
      .system_audio_muted = session.system_audio_muted,
      .drawing = session.drawing,
      .camera_enabled = session.camera_enabled,
      .camera_visible = session.camera_visible,
      .metrics = session.metrics,
      .error = session.error,
      .completed_recording_id = session.completed_recording_id,
  };
}

}  // namespace kovane::recorder

namespace kovane {

recorder::RecorderSnapshot recorder_snapshot(const Core& core) {
  return core.recorder->with_session([](const recorder::Session& session) { return recorder::snapshot_of(session); });
}

}  // namespace kovane
