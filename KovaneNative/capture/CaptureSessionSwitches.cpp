// The live switches of a running recording: the microphone muted, unmuted or switched on, system
// sound switched off and on, the drawing layer burnt in.
#include "bridge/Log.h"
#include "capture/CaptureSession.h"
#include "capture/MicrophoneEngine.h"
#include "capture/PicturePath.h"
#include "capture/SessionExecutor.h"
#include "capture/SessionTiming.h"
#include "capture/SoundPath.h"

namespace kovane::native::capture {

// Changes only the muted flag held in timing_; the microphone itself is not touched. The state is
// read whole and written back, so active stays as it was. Without an active microphone the call
// fails and changes nothing.
NativeStatus CaptureSession::setMicrophoneMuted(bool muted) {
  auto sound = timing_->sound(AudioKind::microphone);
  if (!sound.active) return fail(ErrorCode::invalidState, "This recording was started without the microphone");
  sound.muted = muted;
  timing_->setSound(AudioKind::microphone, sound);
  return {};
}

NativeStatus CaptureSession::enableMicrophone(const std::optional<std::string>& microphoneId, bool voiceProcessing) {
  // With the microphone already active this only unmutes it: microphoneId and voiceProcessing are
  // ignored, so no other device is chosen.
  if (timing_->sound(AudioKind::microphone).active) {
    timing_->setSound(AudioKind::microphone, {true, false});
    return {};
  }
  if (!microphone_) microphone_ = std::make_unique<MicrophoneEngine>(platform_.microphoneSource);
  if (auto started = startMicrophone(microphoneId, voiceProcessing); !started) {
    // A failed start leaves no engine behind, so the next attempt builds a new one. The sound
    // stays inactive, because it is marked active only after a start that worked.
    microphone_->stop();
    microphone_.reset();
    return started;
  }
  timing_->setSound(AudioKind::microphone, {true, false});
  Log::capture().info("Microphone switched on mid-recording");
  return {};
}

NativeStatus CaptureSession::setSystemAudio(bool enabled) {
  if (!config_.isScreenSource()) {
    return fail(ErrorCode::invalidRequest, "Camera Only recordings can't capture system audio");
  }
  const auto sound = timing_->sound(AudioKind::systemAudio);
  // Only enabled with inactive sound goes on to start a stream. Switching off stores {active,
  // muted} as {true, true} for running sound and {false, true} for inactive sound.
  if (!enabled || sound.active) {
    // Muted sound is kept in step with silence, so switching it on again needs no new stream.
    timing_->setSound(AudioKind::systemAudio, {sound.active, !enabled});
    return {};
  }
  if (!video_) return fail(ErrorCode::invalidState, "The capture stream isn't running");
  if (auto started = startSystemSound(platform_.systemAudioSource ? platform_.systemAudioSource() : nullptr);
      !started) {
    return fail(ErrorCode::systemAudioUnavailable,
                "System audio couldn't be switched on during this recording: " + started.error().message);
  }
  timing_->setSound(AudioKind::systemAudio, {true, false});
  Log::capture().info("System audio switched on mid-recording");
  return {};
}

NativeStatus CaptureSession::setDrawing(bool active) {
  if (!config_.isScreenSource()) {
    return fail(ErrorCode::invalidRequest, "Drawing isn't available in Camera Only or device recordings");
  }
  // Switching off removes nothing: a compositor once made stays in place and is found again by the
  // check below.
  if (!active) return {};
  bool made = false;
  // The lambda writes made by reference, so run has to finish it before the next line reads the
  // answer.
  executor_->run([&] { made = pictures_->effects() != nullptr; });
  if (made) return {};
  RecordingEffectsSettings none;
  none.magnifierZoom = 2;
  return makeCompositor(none, nullptr);
}

}  // namespace kovane::native::capture
